/*
 * Extends QWebPage for tests. The constructor hooks the frame's window-object clearing, which
 * republishes the test objects, and the network manager's finished replies, which record failures.
 * load() runs a local event loop ended by loadFinished or a timer. Console messages are kept with
 * their source, and scriptErrors() filters them.
 */
#include "support/web/WebPageProbe.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QWebFrame>
#include <cstdio>

WebPageProbe::WebPageProbe(QObject* parent) : QWebPage(parent)
{
    // The check still applies in release builds, where Q_ASSERT does nothing.
    bool connected = connect(mainFrame(), SIGNAL(javaScriptWindowObjectCleared()), this,
                             SLOT(SLOT_publishObjects()));
    connected &= bool(connect(networkAccessManager(), SIGNAL(finished(QNetworkReply*)), this,
                              SLOT(SLOT_replyFinished(QNetworkReply*))));
    Q_ASSERT(connected);
    if (!connected)
        qFatal("WebPageProbe: could not connect to the page's signals");
}

void WebPageProbe::publish(const QString& name, QObject* object)
{
    // A QPointer is kept so that objects destroyed later are skipped when the page republishes.
    _published.append({name, object});
    mainFrame()->addToJavaScriptWindowObject(name, object);
}

bool WebPageProbe::load(const QUrl& url, int timeoutMs)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool finished = false;
    bool ok = false;
    auto done = connect(this, &QWebPage::loadFinished, &loop, [&](bool result) {
        finished = true;
        ok = result;
        loop.quit();
    });
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    mainFrame()->load(url);
    // If loadFinished already came inside load(), exec() is skipped. A quit() before exec() would
    // not end it, and the loop would wait for the timer.
    if (!finished)
        loop.exec();
    // Disconnecting stops later loads from writing to these locals after the function returns.
    disconnect(done);
    if (!finished)
        std::fprintf(stderr, "%s did not finish loading within %d ms\n", qPrintable(url.toString()), timeoutMs);
    return finished && ok;
}

QVariant WebPageProbe::evaluate(const QString& script)
{
    return mainFrame()->evaluateJavaScript(script);
}

QStringList WebPageProbe::scriptErrors() const
{
    // Matches lines such as "TypeError: x is undefined (page.html:3)". It does not match "an
    // error", because the match is case-sensitive and anchored at the start.
    static const QRegularExpression error(QStringLiteral("^\\w*Error\\b"));
    QStringList errors;
    for (const QString& line : _console)
        if (error.match(line).hasMatch())
            errors.append(line);
    return errors;
}

void WebPageProbe::javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID)
{
    _console.append(message + QStringLiteral(" (") + sourceID + QLatin1Char(':') + QString::number(lineNumber) +
                    QLatin1Char(')'));
    emit SIGNAL_consoleLine(_console.last());
}

void WebPageProbe::SLOT_publishObjects()
{
    for (const auto& entry : _published)
        if (entry.second)
            mainFrame()->addToJavaScriptWindowObject(entry.first, entry.second);
}

void WebPageProbe::SLOT_replyFinished(QNetworkReply* reply)
{
    // Successful replies are ignored; any request made through the page's manager can be recorded.
    if (reply->error() != QNetworkReply::NoError)
        _failed.append(reply->url().toString() + QStringLiteral(": ") + reply->errorString());
}
