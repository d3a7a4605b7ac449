#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

// The part of the page bridge JSObject that the endpoints' offline and
// device reads use, for tests in the real web engine: session variables,
// settings, the offline file check, the read slots (recorded in calls()) and
// the read result signals, which the test raises itself. The disconnect slot
// removes every connection of its signals, the page's included, as the
// application's bridge does. SLOT_testAnswer lets a page script report to the
// test (answered). GUI thread only.
class EndpointBridge : public QObject
{
    Q_OBJECT
public:
    explicit EndpointBridge(QObject* parent = nullptr) : QObject(parent) {}

    QStringList calls() const { return _calls; }
    void setOfflineFileExists(bool exists) { _offlineFileExists = exists; }

signals:
    void SIGNAL_fileRead(QString data, QString successFlags, QString xmlObj);
    void SIGNAL_fail(QString xmlObj, QString successFlags, QString errorMessage);
    void answered(QString text);

public slots:
    QString SLOT_getVariable(QString key) { return _variables.value(key); }
    void SLOT_saveVariable(QString key, QString value) { _variables.insert(key, value); }
    QString SLOT_loadAppSetting(QString key) { return _settings.value(key); }
    bool SLOT_hasOfflineFile(QString fileName);
    void SLOT_readFromLocal(QString url, QString showErrorDialog);
    void SLOT_readOfflineFile(QString fileName, QString showErrorDialog);
    void SLOT_disconnectReadSignals();
    void SLOT_testAnswer(QString text) { emit answered(text); }

private:
    QHash<QString, QString> _variables;
    QHash<QString, QString> _settings;
    QStringList _calls;
    bool _offlineFileExists = false;
};
