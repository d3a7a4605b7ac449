#pragma once

#include <QHash>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebFrame>

// The bridge JSObject of a sync window, as far as the start page, the
// progress page, the device list, the settings panel and the stand-in phase
// scripts use it, for tests in the real
// web engine. Session variables and settings are maps; the window and device
// slots are recorded in calls() ("SLOT_name(arg, arg)", also raised as
// SIGNAL_called); the device is an in-memory file tree (absolute path ->
// bytes) whose answers arrive later through the result signals, decided by
// the page's own reply parser as the application's bridge does; binary
// writes are sent to the web service for real. The evaluated snippets
// (sync states, reply parsers) run in the frame given to attach(). The
// disconnect slots remove every connection of their signals, the page's
// included. GUI thread only.
class SyncWindowBridge : public QObject
{
    Q_OBJECT
public:
    explicit SyncWindowBridge(QObject* parent = nullptr);

    void attach(QWebFrame* frame) { _frame = frame; }

    QMap<QString, QString> variables;
    QMap<QString, QString> settings;
    QMap<QString, QByteArray> deviceFiles;
    int timezoneMinutes = 0;
    bool deviceListDialog = false;
    bool browserOpens = true;
    // The offline dialog: the page's name, text ids, button script and script to run.
    bool offlineDialog = false;
    QString offlineFileName;
    QStringList contentTextIds;
    QString dialogButtons;
    QString executeScript;
    // Run in the page when the sync states are published (before the
    // translations and the phase scripts are asked for).
    QString startScript;
    // Devices the native side knows ([decimal id, hexadecimal id, model]),
    // announced again, later, when the page asks for them.
    QList<QStringList> knownDevices;
    // A network device was announced to the window, and it is connected.
    bool networkDeviceAnnounced = false;
    bool networkDeviceConnected = false;
    bool fwUpdateFilesDeleted = true;
    // The body of the last buffered binary read.
    QByteArray nativeBuffer;

    QStringList calls() const { return _calls; }
    QStringList callsOf(const QString& slot) const;
    // The states reported through SLOT_changeSyncState, a repeat of the last ignored.
    QList<int> states() const { return _states; }

signals:
    void SIGNAL_called(const QString& call);

    void SIGNAL_tcAppeared(QString deviceId, QString deviceIdHex, QString name);
    void SIGNAL_tcDisappeared(QString deviceId, QString deviceIdHex, QString name);
    void SIGNAL_fileRead(QString data, QString successFlags, QString xmlObj);
    void SIGNAL_fileWritten(QString data, QString successFlags, QString xmlObj);
    void SIGNAL_fail(QString xmlObj, QString successFlags, QString errorMessage);
    void SIGNAL_entriesReceived(QStringList entryList, QString flags);
    void SIGNAL_returnDailyEntries(QStringList entries, QString successFlags);
    void SIGNAL_tcTimesSet(QString data, QString successCode, QString xmlObj);
    void SIGNAL_hideQuickDialog();
    void SIGNAL_announceDorvik();
    void SIGNAL_removedDorvik();
    void SIGNAL_installBonjour();
    void SIGNAL_continueWithDevice(QString deviceId, QString successFlags);
    void SIGNAL_firmwareDataCopied(QString successFlags);

public slots:
    QString SLOT_getVariable(QString key) { return variables.value(key); }
    void SLOT_saveVariable(QString key, QString value) { variables.insert(key, value); }
    QString SLOT_loadAppSetting(QString key) { return settings.value(key); }
    void SLOT_saveAppSetting(QString key, QString value) { settings.insert(key, value); }

    void SLOT_initSyncStatesJson();
    bool SLOT_releaseTCevents();
    bool SLOT_isOfflineDialog() { return offlineDialog; }
    QString SLOT_offlineFileName() { return offlineFileName; }
    QStringList SLOT_contentTextIds() { return contentTextIds; }
    QString SLOT_dialogButtons() { return dialogButtons; }
    QString SLOT_executeScript() { return executeScript; }
    bool SLOT_hasOfflineFile(QString fileName);
    bool SLOT_isDeviceListDialog() { return deviceListDialog; }
    QString SLOT_dontAutosyncDevice() { return _noAutoSyncDevice; }
    void SLOT_dontAutosyncDevice(QString deviceId);
    int SLOT_getTimezoneMinutes();
    QString SLOT_getOSVersion() { return QStringLiteral("linux"); }

    void SLOT_stopWaitingAnim() { record("SLOT_stopWaitingAnim"); }
    void SLOT_changeSyncState(int state);
    void SLOT_showDialog(bool visible);
    void SLOT_resizeme() { record("SLOT_resizeme"); }
    void SLOT_putOnTop(bool onTop);
    void SLOT_startSync() { record("SLOT_startSync"); }
    void SLOT_stopSync(bool syncSuccess);
    void SLOT_syncIsReady() { record("SLOT_syncIsReady"); }
    bool SLOT_openExternalLink(QString url);
    void SLOT_doFactoryReset(bool sleep);
    void SLOT_showQuickDialog(int dlgType, QString helpContent, QString script);
    void SLOT_resync() { record("SLOT_resync"); }
    void SLOT_close() { record("SLOT_close"); }
    void SLOT_stopReqTimer() {}
    void SLOT_initConfigs() { record("SLOT_initConfigs"); }
    void SLOT_setApplicationToStartAtLogin(bool enable);
    void SLOT_reannounceTCs();
    void SLOT_startSyncWithDevice(QString deviceId) { record("SLOT_startSyncWithDevice(" + deviceId + ")"); }
    bool SLOT_isBonjourInstalled() { return networkDeviceAnnounced; }
    bool SLOT_isDorvikConnected() { return networkDeviceConnected; }
    void SLOT_installBonjour() { record("SLOT_installBonjour"); }
    // Keeps the body in the native buffer when asked to; the page's parser
    // chooses between the read and the failure signal.
    void SLOT_readBinaryFromRemote(QString url, QString httpMethod, QString acceptType, bool useLocalBuffer,
                                   QString showErrorDialog);
    // Answers "OK" for a buffered zip archive, "INVALID_CONTENT" otherwise.
    void SLOT_copyLangsToLocal(QString langResourceFileName);
    bool SLOT_deleteFwUpdFiles();

    void SLOT_setTCTimes(QString system, bool trusted, QString local, int timezone);
    void SLOT_readFromLocal(QString url, QString showErrorDialog);
    void SLOT_getEntries(QString path);
    void SLOT_getDailyEntries(QString parentPath);
    void SLOT_writeBinaryToRemote(QString url, QString httpMethod, QString data, QString contentType,
                                  QString acceptType, QString contentEncoding);

    void SLOT_disconnectReadSignals();
    void SLOT_disconnectWriteSignals();
    void SLOT_disconnectEntriesSignal();
    void SLOT_disconnectGetDailyEntriesSignals();
    void SLOT_disconnectTimesetSignals();
    void SLOT_disconnectFWUpdateSignals();

private:
    void record(const QString& call);
    // The page's own judgement of a device result (App.Common.parseLocalReply).
    bool pageAcceptsFlags(const QString& flags, const QString& showErrorDialog);
    bool pageAcceptsStatus(int status);
    // Runs an answer once the calling script has returned, as the application's bridge does.
    template <class Answer>
    void later(Answer answer);
    QStringList directFiles(const QString& folder) const;
    QStringList dailyEntries(const QString& folder) const;

    QPointer<QWebFrame> _frame;
    QNetworkAccessManager _network;
    QStringList _calls;
    QList<int> _states;
    QString _noAutoSyncDevice;
};
