#include "support/web/StandinProcess.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <algorithm>

#include "support/hang_limit.hpp"
#include "support/qt/ReplyWait.h"
#include "support/qt/SecretScan.h"
#include "support/test_paths.hpp"

const QString StandinProcess::kDefaultUser = QStringLiteral("user@example.com");
const QString StandinProcess::kDefaultPassword = QStringLiteral("Standin-Pa55word-4711");

namespace {

// They stop when the test's end closes their standard input; the idle stop
// is only for stand-ins left behind, and must not cut off a slow test.
const QString kIdleLimitSeconds = QStringLiteral("600");

// The arguments with the default account added when they name none; every
// account's login is remembered for the secret scan.
QStringList withAccounts(QStringList arguments)
{
    if (!arguments.contains(QStringLiteral("--user")))
        arguments << QStringLiteral("--user")
                  << StandinProcess::kDefaultUser + QLatin1Char(':') + StandinProcess::kDefaultPassword;
    // The bound i + 1 skips a trailing "--user" that has no value. For "a@b:pw:x" the login is
    // "a@b" and the password is "pw:x", because section(':', 1) keeps every part after the first
    // colon.
    for (int i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--user")) {
            const QString& account = arguments.at(i + 1);
            SecretScan::rememberLogin(account.section(QLatin1Char(':'), 0, 0),
                                      account.section(QLatin1Char(':'), 1));
        }
    }
    return arguments;
}

}  // namespace

StandinProcess::~StandinProcess()
{
    stop();
}

bool StandinProcess::start(const QStringList& arguments, int timeoutMs)
{
    const QString script = QString::fromStdString(test_paths::source_dir()) + "/tests/support/standins/standins.py";
    // The fixed options come first and the caller's arguments follow, so the default account is
    // only added when the caller named none.
    _process.start("/usr/bin/python3", QStringList{script, "--stop-on-eof", "--idle-timeout", kIdleLimitSeconds} + withAccounts(arguments));
    QElapsedTimer clock;
    clock.start();
    while (!_process.canReadLine()) {
        const int left = timeoutMs - int(clock.elapsed());
        // The remaining time is recomputed on each pass. With timeoutMs 5000 and 3200 ms elapsed,
        // the next wait is at most 1800 ms. The line is checked once more because it can arrive
        // together with the process exit.
        if (left <= 0 || _process.state() == QProcess::NotRunning || !_process.waitForReadyRead(left)) {
            if (_process.canReadLine())
                break;
            _error = "stand-ins did not start: " + whyNotStarted(timeoutMs);
            return false;
        }
    }
    // A line that is not a JSON object gives an empty object, which ends in the failure below.
    _info = QJsonDocument::fromJson(_process.readLine()).object();
    SecretScan::remember(value("app_key"));
    if (_info.isEmpty())
        _error = "stand-ins printed no start line";
    return !_info.isEmpty();
}

bool StandinProcess::startOnFixedPorts(const QStringList& arguments, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!start(arguments, int(std::max<qint64>(1, deadline.remainingTime())))) {
        if (!_error.contains(QLatin1String("Address already in use")) || deadline.hasExpired())
            return false;
        // The failed process must have finished before _process can be started again.
        _process.waitForFinished(test_limits::kHangLimitMs);
    }
    return true;
}

// What the start waited for and what it found instead, with the stand-ins'
// own words.
QString StandinProcess::whyNotStarted(int timeoutMs)
{
    // FailedToStart is tested first because the process then never ran, so its exit status tells
    // nothing.
    QString why;
    if (_process.error() == QProcess::FailedToStart)
        why = "python3 could not be run (" + _process.errorString() + ")";
    else if (_process.state() == QProcess::NotRunning && _process.exitStatus() == QProcess::CrashExit)
        why = "they crashed before printing their start line";
    else if (_process.state() == QProcess::NotRunning)
        why = QString("they exited with status %1 before printing their start line").arg(_process.exitCode());
    else
        why = QString("no start line within %1 ms").arg(timeoutMs);
    const QString errors = QString::fromUtf8(_process.readAllStandardError()).trimmed();
    return why + (errors.isEmpty() ? QString("; nothing on standard error") : "; standard error: " + errors);
}

void StandinProcess::stop()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.closeWriteChannel();
    if (!_process.waitForFinished(test_limits::kHangLimitMs)) {
        _process.kill();
        _process.waitForFinished(test_limits::kHangLimitMs);
    }
}

QList<QSslCertificate> StandinProcess::certificate() const
{
    const QString path = value("ca");
    // Without "ca" in the start line (the plain variant) no certificate is returned.
    return path.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(path);
}

QJsonDocument StandinProcess::control(const QByteArray& method, const QString& what, const QJsonObject& body,
                                      int timeoutMs) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(value("content") + "/_control/" + what));
    request.setRawHeader("X-Standin-Control", value("control").toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() + certificate());
    request.setSslConfiguration(tls);
    QBuffer data;
    // An empty body sends no payload rather than "{}".
    data.setData(body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
    QNetworkReply* reply = manager.sendCustomRequest(request, method, &data);
    // A time-out, a network error or an answer that is not JSON all give a null document.
    const bool ok = waitForFinished(*reply, timeoutMs) && reply->error() == QNetworkReply::NoError;
    const QJsonDocument answer = ok ? QJsonDocument::fromJson(reply->readAll()) : QJsonDocument();
    // The reply is aborted in case the wait ran out before it finished, then deleted before the
    // local manager goes.
    reply->abort();
    delete reply;
    return answer;
}
