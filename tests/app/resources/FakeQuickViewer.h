#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebPage>

// The sync window's object as the quick dialog's page sees it (JSObject
// there): it answers the settings the page asks for, runs the dialog's
// pending script when the page reports ready, and records the clicks. Has
// no SLOT_getOSVersion, like the real one. GUI thread only.
class FakeQuickViewer : public QObject
{
    Q_OBJECT
public:
    FakeQuickViewer(QWebPage* page, const QString& language, QObject* parent = nullptr);

    // The script to run in the page once it reports ready.
    void setScript(const QString& script) { _script = script; }
    // Every call of a slot as "slot(argument)", in order.
    QStringList calls() const { return _calls; }

public slots:
    QString SLOT_loadAppSetting(const QString& key);
    bool SLOT_isOfflineDialog();
    void SLOT_quickDlgReady();
    void SLOT_clicked(const QString& script);
    void SLOT_close();
    void SLOT_copyToClipboard(const QString& text);

signals:
    // The page reported ready and its script has run.
    void SIGNAL_ready();

private:
    QPointer<QWebPage> _page;
    QString _language;
    QString _script;
    QStringList _calls;
};
