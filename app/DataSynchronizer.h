#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "CPStateFlags.h"
#include "TCData.h"
#include "TCEntryItem.h"
#include "VantorGlobals.h"

class ContentServer;
class JsObject;

namespace VantorLayout {
class Viewer;
}

// The sync page, relative to the content base address or to the offline
// base: "ui/index.html".
extern const QString __startHtmlFile;
// The scheme of the built-in resources: "qrc:".
extern const QString __offlineProtocol;

// The sync controller of one sync window: the hub between the window's page
// bridge (JsObject, the page's JSObject) and the application's one
// connection provider. Page requests pass bridge -> sync controller
// (which adds its device record) -> provider; results and device events
// pass provider -> every sync controller -> bridge, and a sync controller
// acts only on those of its own device.
//
// It owns its content-server client, its window object (VantorLayout::
// Viewer) and its page bridge, and borrows the provider, which it reaches
// by signal and slot names only (the real VantorLib::ConnectionProvider or
// a test's stand-in). The constructor makes the page bridge and the
// connections among these objects; the application controller connects it
// to itself and to the provider (VantorClientMain::createDataSync). A
// failed connection is logged, and the connections after it are not made.
//
// Its device record is the default one (device id 0, the window without a
// device) until a sync start adopts a device.
//
// GUI thread only. The provider's device signals arrive queued; its other
// signals run the slots here directly, also within a request that the
// provider answers at once.
class DataSynchronizer : public QObject {
    Q_OBJECT
public:
    DataSynchronizer(QObject* provider, QObject* parent);
    ~DataSynchronizer() override;

    quint64 syncDeviceID() const;
    QString syncDeviceIDasHexString() const;
    QString syncDeviceModel() const;

    JsObject* pageBridge() const { return _jsObject; }
    VantorLayout::Viewer* window() const { return _window; }

    // Shows the window again when its page has content; false when it has
    // none (or there is no page bridge). The state plays no part.
    bool showSyncDialog(VantorGlobals::SyncState::SyncProcessState state);
    // Whether its page reports a sync or a firmware update under way.
    bool isSyncing() const;

public slots:
    // Sync start and session data.
    void SLOT_startSyncProcess(VantorLib::TCData tcData);
    void SLOT_startSyncProcess();
    void SLOT_TCDataReceived(VantorLib::TCData tcData, VantorLib::CPStateFlags flags);
    void SLOT_currentUserDataReceived(VantorLib::TCData tcData, QString userPath, quint32 userId, quint64 masterId,
                                      VantorLib::CPStateFlags status);
    void SLOT_versionSuccess(QString version, QString path);
    void SLOT_versionFailed(QString data, QString errorFlags, QString xmlObj);
    void SLOT_withoutContentServerVersion();
    void SLOT_showOfflineDialog(QString htmlFileName, QStringList contentIds = QStringList(),
                                QString dialogButtons = QString(), QString executeScript = QString());
    void SLOT_tcAppeared(VantorLib::TCData tcData);
    void SLOT_tcRerouted(VantorLib::TCData tcData);
    void SLOT_tcIdling(VantorLib::TCData tcData);
    void SLOT_tcBatteryStatus(VantorLib::TCData tcData, int charge);
    void SLOT_tcDisappeared(VantorLib::TCData tcData);
    void SLOT_Announce_Dorvik();
    void SLOT_Removed_Dorvik();
    void SLOT_runScript(QString script);
    void SLOT_configChanged();

    // Device requests of the page.
    void SLOT_readFromFile(QString url);
    void SLOT_writeToFile(QString url, QString content);
    void SLOT_writeToFile(QString url, QByteArray content);
    void SLOT_mergeToFile(QString url, QString content);
    void SLOT_getSubdirs(QString parentDir);
    void SLOT_getSubdirsWithoutFile(QString parentDir, QString filename);
    void SLOT_getDailySubdirsWithoutFile(QString parentDir, QString filename);
    void SLOT_getDailyEntries(QString parentDir);
    void SLOT_getCalendarEntries(QString parentDir, QString dateTypes, QString subFolderPattern);
    void SLOT_getEntries(QString path);
    void SLOT_removeEntries(QStringList entryList);
    void SLOT_createDir(QString dirpath);
    void SLOT_updateFirmware(QString zipPath, bool makeRoom);
    void SLOT_KFTP_installUpdate(QString zipPath, bool makeRoom);
    void SLOT_copyFirmwareData(QString path);
    void SLOT_generateChallengeToken(uint userId, QByteArray nonse);
    void SLOT_setTCTimes(QString system, bool trusted, QString local, int timezone);
    void SLOT_getTCTimes();
    void SLOT_getFreeSpace();
    void SLOT_cleanupDisk(qulonglong requiredBytes);
    void SLOT_readBatteryStatus();
    void SLOT_doBackup(QString listOfDirs, QString from, QString to);
    void SLOT_revertBackup(QString backupDir);
    void SLOT_doReset(bool sleep, bool do_factory_defaults);
    void SLOT_startSync();
    void SLOT_stopSync(bool syncSuccess);

    // Device results of the provider.
    void SLOT_fileRead(VantorLib::TCData tcData, QByteArray data, VantorLib::CPStateFlags flags);
    void SLOT_fileWrote(VantorLib::TCData tcData, qint64 bytesWritten, VantorLib::CPStateFlags flags);
    void SLOT_fileMerged(VantorLib::TCData tcData, VantorLib::CPStateFlags flags);
    void SLOT_subdirsReceived(VantorLib::TCData tcData, QStringList dirList, VantorLib::CPStateFlags flags);
    void SLOT_getDailyEntriesReceived(VantorLib::TCData tcData, QStringList entries, VantorLib::CPStateFlags flags);
    void SLOT_getCalendarEntriesReceived(VantorLib::TCData tcData, QStringList entries,
                                         VantorLib::CPStateFlags flags);
    void SLOT_entriesReceived(VantorLib::TCData tcData, VantorLib::TCEntryItem rootItem,
                              VantorLib::CPStateFlags flags);
    void SLOT_entriesRemoved(VantorLib::TCData tcData, VantorLib::CPStateFlags flags);
    void SLOT_dirCreated(VantorLib::TCData tcData, VantorLib::CPStateFlags flags);
    void SLOT_firmwareUpdated(VantorLib::TCData tcData, VantorLib::CPStateFlags flags);
    void SLOT_KFTP_installUpdateCompleted(VantorLib::TCData tcData, VantorLib::CPStateFlags flags);
    void SLOT_firmwareDataCopied(VantorLib::TCData tcData, VantorLib::CPStateFlags flags);
    void SLOT_fwUpdateProgress(int progress, int total, VantorLib::CPStateFlags flags);
    void SLOT_fileWriteProgress(int progress, int total, VantorLib::CPStateFlags flags);
    void SLOT_challengeTokenReceived(VantorLib::TCData tcData, QString challengeToken,
                                     VantorLib::CPStateFlags flags);
    void SLOT_tcTimesSet(VantorLib::TCData tcData, VantorLib::CPStateFlags flags);
    void SLOT_tcTimesGet(VantorLib::TCData tcData, QDateTime system, QDateTime local,
                         VantorLib::CPStateFlags flags);
    void SLOT_freeSpaceReceived(VantorLib::TCData tcData, quint64 freeSpace, VantorLib::CPStateFlags flags);
    void SLOT_cleanupDone(VantorLib::TCData tcData, quint64 freeSpace, VantorLib::CPStateFlags flags);
    void SLOT_batteryStatusReceived(VantorLib::TCData tcData, int charge, VantorLib::CPStateFlags flags);
    void SLOT_backupDone(VantorLib::TCData tcData, QString backupDir, VantorLib::CPStateFlags flags);
    void SLOT_backupRevertDone(VantorLib::TCData tcData, VantorLib::CPStateFlags flags);

    // Local and offline files.
    void SLOT_writeFWFileToAbsolutePath(QString path, QByteArray data);
    void SLOT_writeFileToAbsolutePath(QString storagePath, QString path, QByteArray data);
    void SLOT_writeOfflineFile(QString url, QString content);
    void SLOT_writeOfflineBinaryFile(QString url, QByteArray bytes);
    void SLOT_writeOfflineToTCFile(QString filename, QByteArray content);
    void SLOT_readOfflineFile(QString url);
    void SLOT_offlineFileWrote(VantorLib::CPStateFlags flags);
    void SLOT_offlineFileRead(QByteArray content, VantorLib::CPStateFlags flags);

signals:
    // To the application controller.
    void SIGNAL_quit();
    void SIGNAL_configChanged();
    void SIGNAL_requestAvailableTCs();
    void SIGNAL_syncProcessStateChanged(quint64 deviceId, VantorGlobals::SyncState::SyncProcessState state);
    void SIGNAL_corvaneInstallerDownloadDone(QString filePath, QString updFilelistUrl);
    void SIGNAL_runBonjourInstaller(QString filePath, QString updFilelistUrl);

    // Requests to the provider, each with a copy of the device record first.
    void SIGNAL_readFile(VantorLib::TCData tcData, QString path);
    void SIGNAL_writeFile(VantorLib::TCData tcData, QString path, QByteArray data);
    void SIGNAL_writeOfflineFileToTC(VantorLib::TCData tcData, QString source, QString path, QByteArray data);
    void SIGNAL_mergeFile(VantorLib::TCData tcData, QString path, QByteArray data);
    void SIGNAL_readOfflineFile(QString path);
    void SIGNAL_writeOfflineFile(QString path, QByteArray data);
    void SIGNAL_getSubdirs(VantorLib::TCData tcData, QString rootPath);
    void SIGNAL_getSubdirsWithoutfile(VantorLib::TCData tcData, QString rootPath, QString fileName);
    void SIGNAL_getDailySubdirsWithoutfile(VantorLib::TCData tcData, QString rootPath, QString fileName);
    void SIGNAL_getDailyEntries(VantorLib::TCData tcData, QString rootPath);
    void SIGNAL_getCalendarEntries(VantorLib::TCData tcData, QString rootPath, QString dateTypes,
                                   QString subFolderPattern);
    void SIGNAL_getCurrentUserData(VantorLib::TCData tcData);
    void SIGNAL_updateFW(VantorLib::TCData tcData, QString updateFile, bool makeRoom);
    void SIGNAL_copyFirmwareData(VantorLib::TCData tcData, QString path);
    void SIGNAL_generateChallengeToken(VantorLib::TCData tcData, quint32 userId, QByteArray nonse);
    void SIGNAL_doReset(VantorLib::TCData tcData, bool sleep, bool do_factory_defaults);
    void SIGNAL_startSync(VantorLib::TCData tcData);
    void SIGNAL_stopSync(VantorLib::TCData tcData, bool syncSuccess);
    void SIGNAL_removeEntries(VantorLib::TCData tcData, QStringList entryList);
    void SIGNAL_setTCTimes(VantorLib::TCData tcData, QDateTime system, bool trusted, QDateTime local,
                           qint32 timezone);
    void SIGNAL_getTCTimes(VantorLib::TCData tcData);
    void SIGNAL_createDir(VantorLib::TCData tcData, QString path);
    void SIGNAL_getFreeSpace(VantorLib::TCData tcData);
    void SIGNAL_cleanupDisk(VantorLib::TCData tcData, quint64 requiredSpace);
    void SIGNAL_doBackup(VantorLib::TCData tcData, QString listOfDirs, QString from, QString to);
    void SIGNAL_revertBackup(VantorLib::TCData tcData, QString backupDir);
    void SIGNAL_KFTP_installUpdate(VantorLib::TCData tcData, QString updateFile, bool makeRoom);
    void SIGNAL_getEntries(VantorLib::TCData tcData, QString rootPath);
    void SIGNAL_readBatteryStatus(VantorLib::TCData tcData);

    // Device events and results to the page bridge.
    void SIGNAL_tcAppeared(VantorLib::TCData tcData);
    void SIGNAL_tcRerouted(VantorLib::TCData tcData);
    void SIGNAL_tcIdling(VantorLib::TCData tcData);
    void SIGNAL_tcBatteryStatus(VantorLib::TCData tcData, int charge);
    void SIGNAL_tcDisappeared(VantorLib::TCData tcData);
    void SIGNAL_fileWritten(VantorLib::CPStateFlags flags);
    void SIGNAL_fileMerged(VantorLib::CPStateFlags flags);
    void SIGNAL_fileRead(VantorLib::CPStateFlags flags, QString data);
    void SIGNAL_fwUpdateProgress(int progress, int total);
    void SIGNAL_fileWriteProgress(int progress, int total);
    void SIGNAL_firmwareDataCopied(VantorLib::CPStateFlags flags);
    void SIGNAL_runScript(QString script);
    void SIGNAL_challengeTokenReceived(QString challengeToken);
    void SIGNAL_tcTimesSet(VantorLib::CPStateFlags flags);
    void SIGNAL_entriesRemoved(VantorLib::CPStateFlags flags);
    void SIGNAL_dirCreated(VantorLib::CPStateFlags flags);
    void SIGNAL_tcTimesGet(QString system, QString local, VantorLib::CPStateFlags flags);
    void SIGNAL_freeSpaceReceived(quint64 freeSpace, VantorLib::CPStateFlags flags);
    void SIGNAL_cleanupDone(quint64 freeSpace, VantorLib::CPStateFlags flags);
    void SIGNAL_batteryStatusReceived(int charge, VantorLib::CPStateFlags flags);
    void SIGNAL_entriesReceived(QStringList entries, VantorLib::CPStateFlags flags);
    void SIGNAL_backupDone(QString backupDir, VantorLib::CPStateFlags flags);
    void SIGNAL_backupRevertDone(VantorLib::CPStateFlags flags);

private:
    void initJsObject();
    void updateCurrentTCSessionData(VantorLib::TCData tcData);

    ContentServer* _contentServer = nullptr;
    VantorLayout::Viewer* _window = nullptr;
    JsObject* _jsObject = nullptr;
    QObject* _provider = nullptr;
    VantorLib::TCData _device;
    QString _offlineFolder;

    // Sync start.
    // Asks the content server for the content version when a content base
    // address is configured, else chooses the page at once.
    void runVersionStep();
    // A window without a device takes every device's events; a device's
    // window only its own, and logs the others.
    bool acceptsEventOf(const VantorLib::TCData& tcData) const;

    // Device request relay.
    // Whether a result of tcData is this window's; logs the other device's otherwise.
    bool isOwnDevice(const VantorLib::TCData& tcData) const;

    // Local and offline files.
    // Answers a local or offline write that is refused here.
    void refuseWrite();
};
