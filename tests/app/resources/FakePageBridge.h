#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// The bridge of a sync window's page as far as the quick dialog needs it:
// session variables and settings from maps, the quick dialog requests
// recorded, and the built-in resources readable by the page's fake
// endpoints (resourceText). GUI thread only.
class FakePageBridge : public QObject
{
    Q_OBJECT
public:
    struct QuickDialog {
        int type;
        QString html;
        QString script;
    };

    using QObject::QObject;

    QMap<QString, QString> variables;
    QMap<QString, QString> settings;
    QList<QuickDialog> quickDialogs;

public slots:
    QString SLOT_getVariable(const QString& key);
    void SLOT_saveVariable(const QString& key, const QString& value);
    QString SLOT_loadAppSetting(const QString& key);
    bool SLOT_isOfflineDialog();
    QString SLOT_getOSVersion();
    void SLOT_showQuickDialog(int type, const QString& html, const QString& script);

    // The text of a built-in resource, path relative to ":/resources/".
    QString resourceText(const QString& path);
    // Called by the test page on document ready.
    void pageReady();

signals:
    void SIGNAL_pageReady();
};
