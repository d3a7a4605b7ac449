#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebPage>
#include "support/hang_limit.hpp"

// A web page for tests: loads an address and waits, with a limit, for the
// load to finish; keeps the page's console lines, its script errors and the
// addresses the page failed to fetch; publishes test objects in the page (as
// the application publishes JSObject) again whenever the window object is
// cleared. GUI thread only.
class WebPageProbe : public QWebPage
{
    Q_OBJECT
public:
    explicit WebPageProbe(QObject* parent = nullptr);

    // Publishes object under name in the page, now and after every reload.
    void publish(const QString& name, QObject* object);

    // Loads url; true when loadFinished(ok) came within timeoutMs (a time-out
    // is written to standard error with the address and the limit).
    bool load(const QUrl& url, int timeoutMs = test_limits::kHangLimitMs);

    QVariant evaluate(const QString& script);

    QStringList consoleLines() const { return _console; }
    // Console lines that report an uncaught script error.
    QStringList scriptErrors() const;
    // Addresses whose fetch failed, with the network error text.
    QStringList failedRequests() const { return _failed; }

signals:
    // A console line of the page, as consoleLines() keeps it.
    void SIGNAL_consoleLine(const QString& line);

protected:
    void javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID) override;

private slots:
    void SLOT_publishObjects();
    void SLOT_replyFinished(QNetworkReply* reply);

private:
    QList<QPair<QString, QPointer<QObject>>> _published;
    QStringList _console;
    QStringList _failed;
};
