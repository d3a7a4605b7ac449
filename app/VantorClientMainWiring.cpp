/*
 * Makes each sync window and wires it, from one static table, to this controller and to the
 * connection provider. Each row names a sender party, a signal, a receiver party and a method.
 * createDataSync passes the three objects (new window, this controller, provider) in the same
 * order as the Party values. It files the window in _syncWindows only when every row connects. The
 * rows fall into groups: window to controller, provider results and device events to the window,
 * the controller's broadcast to the window, window requests to the provider, and window reports to
 * the controller.
 */
#include "ConnectionTable.h"
#include "DataSynchronizer.h"
#include "Logger.h"
#include "VantorClientMain.h"

using VantorLib::Logger;

// Making a sync window and connecting it to this controller and to the
// connection provider.

namespace {

// The roles at a row's two ends. They are listed in the same order as the objects that
// createDataSync hands to connect() (window, this controller, provider), so adding or reordering a
// party means changing both places together.
enum Party { Sync, App, Provider };

// In the order they are made. A row whose method is a SIGNAL() relays.
const ConnectionTable& syncWindowConnections()
{
    // The table is built on first use and shared by every window. Rows use string-based
    // SIGNAL()/SLOT() signatures, so each type must be spelled as in the declarations; the
    // enumerations use their full names, as registered by registerMetaTypes(). A misspelling is no
    // compile error: connect() simply fails for every new window. The quit row passes no window,
    // so SLOT_deleteDataSync falls back to sender(), the quitting window. The state report row
    // must stay a direct connection of SIGNAL_syncProcessStateChanged, because
    // reportingSyncWindow() recognises the reporting window by that signal's index.
    static const ConnectionTable table{
        {Sync, SIGNAL(SIGNAL_quit()), App, SLOT(SLOT_deleteDataSync())},
        {Sync, SIGNAL(SIGNAL_configChanged()), App, SLOT(SLOT_configChangedFromOutside())},
        // Results and device events of the provider.
        {Provider, SIGNAL(SIGNAL_TCDataReceived(VantorLib::TCData,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_TCDataReceived(VantorLib::TCData,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)), Sync, SLOT(SLOT_tcAppeared(VantorLib::TCData))},
        {Provider, SIGNAL(SIGNAL_TCRerouted(VantorLib::TCData)), Sync, SLOT(SLOT_tcRerouted(VantorLib::TCData))},
        {Provider, SIGNAL(SIGNAL_TCIdling(VantorLib::TCData)), Sync, SLOT(SLOT_tcIdling(VantorLib::TCData))},
        {Provider, SIGNAL(SIGNAL_TCBatteryStatus(VantorLib::TCData,int)), Sync,
         SLOT(SLOT_tcBatteryStatus(VantorLib::TCData,int))},
        {Provider, SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)), Sync, SLOT(SLOT_tcDisappeared(VantorLib::TCData))},
        {Provider, SIGNAL(SIGNAL_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_fileWrote(VantorLib::TCData,qint64,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_fileWrote(VantorLib::TCData,qint64,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_fileMerged(VantorLib::TCData,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_fileMerged(VantorLib::TCData,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_subdirectoriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_subdirsReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_getDailyEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_getDailyEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_getCalendarEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)),
         Sync, SLOT(SLOT_getCalendarEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_offLineFileRead(QByteArray,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_offlineFileRead(QByteArray,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_offLineFileWrote(VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_offlineFileWrote(VantorLib::CPStateFlags))},
        {Provider,
         SIGNAL(SIGNAL_currentUserDataReceived(VantorLib::TCData,QString,quint32,quint64,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_currentUserDataReceived(VantorLib::TCData,QString,quint32,quint64,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_fwUpdateProgress(int,int,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_fwUpdateProgress(int,int,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_fileWriteProgress(int,int,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_fileWriteProgress(int,int,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_firmwareUpdated(VantorLib::TCData,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_firmwareUpdated(VantorLib::TCData,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_KFTP_installUpdateComplete(VantorLib::TCData,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_KFTP_installUpdateCompleted(VantorLib::TCData,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_firmwareDataCopied(VantorLib::TCData,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_firmwareDataCopied(VantorLib::TCData,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_challengeTokenReceived(VantorLib::TCData,QString,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_challengeTokenReceived(VantorLib::TCData,QString,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_entriesRemoved(VantorLib::TCData,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_entriesRemoved(VantorLib::TCData,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_tcTimesSet(VantorLib::TCData,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_tcTimesSet(VantorLib::TCData,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_tcTimesGet(VantorLib::TCData,QDateTime,QDateTime,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_tcTimesGet(VantorLib::TCData,QDateTime,QDateTime,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_directoryCreated(VantorLib::TCData,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_dirCreated(VantorLib::TCData,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_freeSpaceReceived(VantorLib::TCData,quint64,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_freeSpaceReceived(VantorLib::TCData,quint64,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_cleanupDone(VantorLib::TCData,quint64,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_cleanupDone(VantorLib::TCData,quint64,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_batteryStatusReceived(VantorLib::TCData,int,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_batteryStatusReceived(VantorLib::TCData,int,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_backupDone(VantorLib::TCData,QString,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_backupDone(VantorLib::TCData,QString,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_backupRevertDone(VantorLib::TCData,VantorLib::CPStateFlags)), Sync,
         SLOT(SLOT_backupRevertDone(VantorLib::TCData,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_entriesReceived(VantorLib::TCData,VantorLib::TCEntryItem,VantorLib::CPStateFlags)),
         Sync, SLOT(SLOT_entriesReceived(VantorLib::TCData,VantorLib::TCEntryItem,VantorLib::CPStateFlags))},
        {Provider, SIGNAL(SIGNAL_Removed_Dorvik()), Sync, SLOT(SLOT_Removed_Dorvik())},
        {App, SIGNAL(SIGNAL_configChangedFromInside()), Sync, SLOT(SLOT_configChanged())},
        {Sync, SIGNAL(SIGNAL_requestAvailableTCs()), App, SLOT(SLOT_reannounceTCs())},
        // Requests to the provider.
        {Sync, SIGNAL(SIGNAL_readFile(VantorLib::TCData,QString)), Provider,
         SLOT(SLOT_readFile(VantorLib::TCData,QString))},
        {Sync, SIGNAL(SIGNAL_writeFile(VantorLib::TCData,QString,QByteArray)), Provider,
         SLOT(SLOT_writeFile(VantorLib::TCData,QString,QByteArray))},
        {Sync, SIGNAL(SIGNAL_writeOfflineFileToTC(VantorLib::TCData,QString,QString,QByteArray)), Provider,
         SLOT(SLOT_writeOfflineFileToTC(VantorLib::TCData,QString,QString,QByteArray))},
        {Sync, SIGNAL(SIGNAL_mergeFile(VantorLib::TCData,QString,QByteArray)), Provider,
         SLOT(SLOT_mergeFile(VantorLib::TCData,QString,QByteArray))},
        {Sync, SIGNAL(SIGNAL_readOfflineFile(QString)), Provider, SLOT(SLOT_readOfflineFile(QString))},
        {Sync, SIGNAL(SIGNAL_writeOfflineFile(QString,QByteArray)), Provider,
         SLOT(SLOT_writeOfflineFile(QString,QByteArray))},
        {Sync, SIGNAL(SIGNAL_getSubdirs(VantorLib::TCData,QString)), Provider,
         SLOT(SLOT_getSubdirectories(VantorLib::TCData,QString))},
        {Sync, SIGNAL(SIGNAL_getSubdirsWithoutfile(VantorLib::TCData,QString,QString)), Provider,
         SLOT(SLOT_getSubdirectoriesWithoutFile(VantorLib::TCData,QString,QString))},
        {Sync, SIGNAL(SIGNAL_getDailySubdirsWithoutfile(VantorLib::TCData,QString,QString)), Provider,
         SLOT(SLOT_getDailySubdirectoriesWithoutFile(VantorLib::TCData,QString,QString))},
        {Sync, SIGNAL(SIGNAL_getDailyEntries(VantorLib::TCData,QString)), Provider,
         SLOT(SLOT_getDailyEntries(VantorLib::TCData,QString))},
        {Sync, SIGNAL(SIGNAL_getCalendarEntries(VantorLib::TCData,QString,QString,QString)), Provider,
         SLOT(SLOT_getCalendarEntries(VantorLib::TCData,QString,QString,QString))},
        {Sync, SIGNAL(SIGNAL_getCurrentUserData(VantorLib::TCData)), Provider,
         SLOT(SLOT_getCurrentUserData(VantorLib::TCData))},
        {Sync, SIGNAL(SIGNAL_updateFW(VantorLib::TCData,QString,bool)), Provider,
         SLOT(SLOT_updateFW(VantorLib::TCData,QString,bool))},
        {Sync, SIGNAL(SIGNAL_copyFirmwareData(VantorLib::TCData,QString)), Provider,
         SLOT(SLOT_copyFirmwareData(VantorLib::TCData,QString))},
        // To this controller.
        {Sync, SIGNAL(SIGNAL_syncProcessStateChanged(quint64,VantorGlobals::SyncState::SyncProcessState)), App,
         SLOT(SLOT_setProcessState(quint64,VantorGlobals::SyncState::SyncProcessState))},
        {Sync, SIGNAL(SIGNAL_corvaneInstallerDownloadDone(QString,QString)), App,
         SLOT(SLOT_runCorvaneInstaller(QString,QString))},
        {Sync, SIGNAL(SIGNAL_runBonjourInstaller(QString,QString)), App, SLOT(SLOT_runBonjourInstaller(QString,QString))},
        // More requests to the provider.
        {Sync, SIGNAL(SIGNAL_generateChallengeToken(VantorLib::TCData,quint32,QByteArray)), Provider,
         SLOT(SLOT_generateChallengeToken(VantorLib::TCData,quint32,QByteArray))},
        {Sync, SIGNAL(SIGNAL_doReset(VantorLib::TCData,bool,bool)), Provider,
         SLOT(SLOT_doReset(VantorLib::TCData,bool,bool))},
        {Sync, SIGNAL(SIGNAL_startSync(VantorLib::TCData)), Provider, SLOT(SLOT_startSync(VantorLib::TCData))},
        {Sync, SIGNAL(SIGNAL_stopSync(VantorLib::TCData,bool)), Provider, SLOT(SLOT_stopSync(VantorLib::TCData,bool))},
        {Sync, SIGNAL(SIGNAL_removeEntries(VantorLib::TCData,QStringList)), Provider,
         SLOT(SLOT_removeEntries(VantorLib::TCData,QStringList))},
        {Sync, SIGNAL(SIGNAL_setTCTimes(VantorLib::TCData,QDateTime,bool,QDateTime,qint32)), Provider,
         SLOT(SLOT_setTCTimes(VantorLib::TCData,QDateTime,bool,QDateTime,qint32))},
        {Sync, SIGNAL(SIGNAL_getTCTimes(VantorLib::TCData)), Provider, SLOT(SLOT_getTCTimes(VantorLib::TCData))},
        {Sync, SIGNAL(SIGNAL_createDir(VantorLib::TCData,QString)), Provider,
         SLOT(SLOT_createDirectory(VantorLib::TCData,QString))},
        {Sync, SIGNAL(SIGNAL_getFreeSpace(VantorLib::TCData)), Provider, SLOT(SLOT_getFreeSpace(VantorLib::TCData))},
        {Sync, SIGNAL(SIGNAL_cleanupDisk(VantorLib::TCData,quint64)), Provider,
         SLOT(SLOT_cleanupDisk(VantorLib::TCData,quint64))},
        {Sync, SIGNAL(SIGNAL_doBackup(VantorLib::TCData,QString,QString,QString)), Provider,
         SLOT(SLOT_doBackup(VantorLib::TCData,QString,QString,QString))},
        {Sync, SIGNAL(SIGNAL_revertBackup(VantorLib::TCData,QString)), Provider,
         SLOT(SLOT_revertBackup(VantorLib::TCData,QString))},
        {Sync, SIGNAL(SIGNAL_KFTP_installUpdate(VantorLib::TCData,QString,bool)), Provider,
         SLOT(SLOT_KFTP_installUpdate(VantorLib::TCData,QString,bool))},
        {Sync, SIGNAL(SIGNAL_getEntries(VantorLib::TCData,QString)), Provider,
         SLOT(SLOT_getEntries(VantorLib::TCData,QString))},
        {Sync, SIGNAL(SIGNAL_readBatteryStatus(VantorLib::TCData)), Provider,
         SLOT(SLOT_readBatteryStatus(VantorLib::TCData))},
    };
    // The one const table is connected again for each window, and nothing here removes its rows. A
    // window's connections end when the window object is destroyed, as with any QObject, after
    // disposeWindow() hands it to NestedTurns::deleteLater().
    return table;
}

}  // namespace

// Makes, wires and files a new sync window under deviceId; 0 files it as the window without a
// device. SLOT_synchronize calls this only when reusableWindow() found no window to reuse or the
// one there was disposed. showTab() calls it with 0 only when no window exists. Both callers check
// for nullptr.
DataSynchronizer* VantorClientMain::createDataSync(quint64 deviceId)
{
    auto* sync = new DataSynchronizer(_provider, this);
    // A single call connects every row for this window. Because the provider rows are made again
    // for each window, every open window receives each provider result and device event, and the
    // controller's SIGNAL_configChangedFromInside reaches all of them. Each window's requests
    // leave through its own rows.
    if (!syncWindowConnections().connect({sync, this, _provider.data()})) {
        // False means at least one row did not connect. The window is then neither filed nor
        // retitled, so currentSyncWindow() and reusableWindow() never see it. On nullptr,
        // SLOT_synchronize starts no sync, and showTab() logs and stops.
        Logger::write(QStringLiteral(" ERROR: Could not make all settings dialog connections."));
        return nullptr;
    }
    // The window is filed only after all its connections are made. In both callers the key holds
    // no window by this point: SLOT_synchronize disposed or found nothing there, and showTab()
    // found the whole table empty.
    _syncWindows.insert(deviceId, sync);
    retitle(sync);
    return sync;
}
