// Which certificates a bridge transfer trusts: those its request names, and
// those alone; the system's when it names none. The system's store here is
// the test's own: a folder mounted over the system's certificate folder in a
// mount namespace that only the test's thread sees (it needs root, and is
// skipped without), holding the certificate of one TLS server.
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <future>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include "BinaryTransferManager.h"
#include "support/hang_limit.hpp"
#include "support/qt/ReplyWait.h"
#include "support/web/StandinProcess.h"

namespace {

// The folder where curl, as Debian builds it, finds the system's certificates.
const char kSystemCertificateFolder[] = "/etc/ssl/certs";

// The openssl tool's standard output, or an empty text when it failed.
QByteArray openssl(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("openssl"), arguments);
    if (!tool.waitForFinished(test_limits::kHangLimitMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return QByteArray();
    return tool.readAllStandardOutput();
}

// A certificate of no server here, made in folder.
QList<QSslCertificate> certificateOfNoServer(const QString& folder)
{
    const QString certificate = folder + "/unrelated-ca.pem";
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
             "-subj", "/CN=Corvane test, unrelated CA", "-keyout", folder + "/unrelated-key.pem", "-out",
             certificate});
    return QSslCertificate::fromPath(certificate);
}

// A certificate folder as the system's holds: the certificate under its
// subject's hash (where OpenSSL looks it up) and in the bundle file.
bool fillCertificateFolder(const QString& folder, const QString& certificate)
{
    const QByteArray hash = openssl({"x509", "-hash", "-noout", "-in", certificate}).trimmed();
    return !hash.isEmpty() && QFile::copy(certificate, folder + "/" + QString::fromLatin1(hash) + ".0") &&
           QFile::copy(certificate, folder + "/ca-certificates.crt");
}

// Gives the calling thread (and what it starts) a mount namespace of its own
// where folder stands in for the system's certificate folder. Empty when
// done, else why it could not be made.
QString useAsSystemCertificates(const QString& folder)
{
    if (unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("no mount namespace of our own: ") + QString::fromLocal8Bit(strerror(errno));
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(folder.toLocal8Bit().constData(), kSystemCertificateFolder, nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("cannot mount a certificate folder: ") + QString::fromLocal8Bit(strerror(errno));
    return QString();
}

// A GET of url on manager that trusts the certificates named, or, when the
// list is empty, names none: its network error once it finished.
QNetworkReply::NetworkError fetch(BinaryTransferManager& manager, const QUrl& url,
                                  const QList<QSslCertificate>& named)
{
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(named);
    request.setSslConfiguration(tls);
    QNetworkReply* reply = manager.get(request);
    const QNetworkReply::NetworkError error =
        waitForFinished(*reply) ? reply->error() : QNetworkReply::TimeoutError;
    delete reply;
    return error;
}

struct Case {
    const char* what;
    QList<QSslCertificate> named;
    QNetworkReply::NetworkError expected;
};

struct Outcome {
    QString skipped;
    QList<QNetworkReply::NetworkError> errors;  // one per case
};

Outcome fetchWithSystemCertificates(const QString& folder, const QUrl& url, const std::vector<Case>& cases)
{
    Outcome outcome;
    outcome.skipped = useAsSystemCertificates(folder);
    if (!outcome.skipped.isEmpty())
        return outcome;
    for (const Case& c : cases) {
        BinaryTransferManager manager;  // a connection of its own for each case
        outcome.errors.append(fetch(manager, url, c.named));
    }
    return outcome;
}

}  // namespace

// The server's certificate is in the system's store only: a request that
// names another certificate is refused (curl adds nothing of the system's
// to a named list); one that names the server's, or none, is answered.
// Outside the test's namespace the system's store is as it was: no request
// trusts the server there.
TEST(NamedCertificatesTest, a_request_naming_its_certificates_trusts_those_alone)
{
    StandinProcess server;
    ASSERT_TRUE(server.start({"--tls"})) << server.error().toStdString();
    const QUrl url(server.value("content") + "/contentserver/latest_version.json");
    ASSERT_EQ(url.scheme(), "https");
    QTemporaryDir work;
    QTemporaryDir systemFolder;
    ASSERT_TRUE(work.isValid() && systemFolder.isValid());
    ASSERT_TRUE(fillCertificateFolder(systemFolder.path(), server.value("ca")));
    const QList<QSslCertificate> unrelated = certificateOfNoServer(work.path());
    ASSERT_EQ(unrelated.size(), 1);
    const std::vector<Case> cases = {
        {"names another certificate", unrelated, QNetworkReply::SslHandshakeFailedError},
        {"names the server's and another", unrelated + server.certificate(), QNetworkReply::NoError},
        {"names none", {}, QNetworkReply::NoError},
    };

    std::promise<Outcome> result;
    std::future<Outcome> done = result.get_future();
    QThread* thread = QThread::create(
        [&] { result.set_value(fetchWithSystemCertificates(systemFolder.path(), url, cases)); });
    thread->start();
    ASSERT_EQ(done.wait_for(std::chrono::milliseconds(4 * test_limits::kHangLimitMs)), std::future_status::ready);
    ASSERT_TRUE(thread->wait(test_limits::kHangLimitMs));
    delete thread;
    const Outcome outcome = done.get();
    if (!outcome.skipped.isEmpty())
        GTEST_SKIP() << outcome.skipped.toStdString();
    ASSERT_EQ(outcome.errors.size(), int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(outcome.errors.at(int(i)), cases[i].expected) << cases[i].what;

    BinaryTransferManager outside;
    EXPECT_EQ(fetch(outside, url, {}), QNetworkReply::SslHandshakeFailedError) << "the system's store changed";
}
