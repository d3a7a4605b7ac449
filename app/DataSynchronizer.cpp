/*
 * Sets up the sync controller for one window. It makes a content-server client, a viewer window
 * and a page bridge (JsObject), takes the provider object from its caller and wires them all
 * together from one table of string-based Qt signal and slot connections. The constructor
 * registers the meta types, then initJsObject makes the bridge and applies the table. The
 * destructor deletes the window, the bridge and the content-server client in that order; the
 * provider is not deleted here. The remaining methods read the current device's id and model from
 * _device, and the sync state and page size from the bridge.
 */
#include "DataSynchronizer.h"

#include "Common.h"
#include "ConnectionTable.h"
#include "ContentServer.h"
#include "JsObject.h"
#include "Logger.h"
#include "MetaTypes.h"
#include "StoredSyncState.h"
#include "Viewer.h"

using VantorLib::Common;
using VantorLib::Logger;

// Creation, destruction and the wiring among the window's own objects.

const QString __startHtmlFile = QStringLiteral("ui/index.html");
// The scheme of Qt's resource system, for files built into the application.
const QString __offlineProtocol = QStringLiteral("qrc:");

namespace {

// The table's senders and receivers. Each value is a position in the object list that initJsObject
// passes to connect(), so a new party needs a value here and an object at the same place there.
enum Party { Sync, Bridge, Provider, Window, Content };

// The sync controller's connections to its page bridge, window and
// content-server client, and the bridge's one straight to the provider, in
// the order they are made. A row whose method is a SIGNAL() relays.
const ConnectionTable& pageBridgeConnections()
{
    // Built once, on the first call, as a function-local static. Each row gives sender, signal,
    // receiver, then slot or signal. SIGNAL() and SLOT() turn the signatures into strings that are
    // checked only when the connection is made, so a wrong name or argument type, such as an
    // unqualified TCData, fails at run time rather than at compile time. Overloads such as the two
    // writeToFile signals need one row each, matched by their argument types. Two senders, the
    // bridge and the content-server client, reach the same showOfflineDialog slot.
    static const ConnectionTable table{
        {Sync, SIGNAL(SIGNAL_tcAppeared(VantorLib::TCData)), Bridge, SLOT(SLOT_tcAppeared(VantorLib::TCData))},
        {Sync, SIGNAL(SIGNAL_tcRerouted(VantorLib::TCData)), Bridge, SLOT(SLOT_tcRerouted(VantorLib::TCData))},
        {Sync, SIGNAL(SIGNAL_tcIdling(VantorLib::TCData)), Bridge, SLOT(SLOT_tcIdling(VantorLib::TCData))},
        {Sync, SIGNAL(SIGNAL_tcBatteryStatus(VantorLib::TCData,int)), Bridge,
         SLOT(SLOT_tcBatteryStatus(VantorLib::TCData,int))},
        {Sync, SIGNAL(SIGNAL_tcDisappeared(VantorLib::TCData)), Bridge, SLOT(SLOT_tcDisappeared(VantorLib::TCData))},
        {Bridge, SIGNAL(SIGNAL_startSyncWithDevice(quint64)), Provider, SLOT(SLOT_getTCData(quint64))},
        {Bridge, SIGNAL(SIGNAL_resync()), Sync, SLOT(SLOT_startSyncProcess())},
        {Bridge, SIGNAL(SIGNAL_syncProcessStateChanged(quint64,VantorGlobals::SyncState::SyncProcessState)), Sync,
         SIGNAL(SIGNAL_syncProcessStateChanged(quint64,VantorGlobals::SyncState::SyncProcessState))},
        {Bridge, SIGNAL(SIGNAL_writeToFile(QString,QString)), Sync, SLOT(SLOT_writeToFile(QString,QString))},
        {Bridge, SIGNAL(SIGNAL_writeToFile(QString,QByteArray)), Sync, SLOT(SLOT_writeToFile(QString,QByteArray))},
        {Bridge, SIGNAL(SIGNAL_writeOfflineToTCFile(QString,QByteArray)), Sync,
         SLOT(SLOT_writeOfflineToTCFile(QString,QByteArray))},
        {Sync, SIGNAL(SIGNAL_fileWritten(VantorLib::CPStateFlags)), Bridge,
         SLOT(SLOT_writeToLocalDone(VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_mergeToFile(QString,QString)), Sync, SLOT(SLOT_mergeToFile(QString,QString))},
        {Sync, SIGNAL(SIGNAL_fileMerged(VantorLib::CPStateFlags)), Bridge, SLOT(SLOT_mergeDone(VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_readFromFile(QString)), Sync, SLOT(SLOT_readFromFile(QString))},
        {Sync, SIGNAL(SIGNAL_fileRead(VantorLib::CPStateFlags,QString)), Bridge,
         SLOT(SLOT_readFromLocalDone(VantorLib::CPStateFlags,QString))},
        {Bridge, SIGNAL(SIGNAL_writeOfflineFile(QString,QString)), Sync, SLOT(SLOT_writeOfflineFile(QString,QString))},
        {Bridge, SIGNAL(SIGNAL_writeOfflineBinaryFile(QString,QByteArray)), Sync,
         SLOT(SLOT_writeOfflineBinaryFile(QString,QByteArray))},
        {Bridge, SIGNAL(SIGNAL_writeFWFileToAbsolutePath(QString,QByteArray)), Sync,
         SLOT(SLOT_writeFWFileToAbsolutePath(QString,QByteArray))},
        {Bridge, SIGNAL(SIGNAL_writeFileToAbsolutePath(QString,QString,QByteArray)), Sync,
         SLOT(SLOT_writeFileToAbsolutePath(QString,QString,QByteArray))},
        {Bridge, SIGNAL(SIGNAL_updateFirmware(QString,bool)), Sync, SLOT(SLOT_updateFirmware(QString,bool))},
        {Sync, SIGNAL(SIGNAL_fwUpdateProgress(int,int)), Bridge, SLOT(SLOT_fwUpdateProgress(int,int))},
        {Sync, SIGNAL(SIGNAL_fileWriteProgress(int,int)), Bridge, SLOT(SLOT_fileWriteProgress(int,int))},
        {Bridge, SIGNAL(SIGNAL_copyFirmwareData(QString)), Sync, SLOT(SLOT_copyFirmwareData(QString))},
        {Sync, SIGNAL(SIGNAL_firmwareDataCopied(VantorLib::CPStateFlags)), Bridge,
         SLOT(SLOT_firmwareDataCopied(VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_KFTP_installUpdate(QString,bool)), Sync, SLOT(SLOT_KFTP_installUpdate(QString,bool))},
        {Bridge, SIGNAL(SIGNAL_readOfflineFile(QString)), Sync, SLOT(SLOT_readOfflineFile(QString))},
        {Bridge, SIGNAL(SIGNAL_showDialog(VantorLayout::WebView*)), Window, SLOT(SLOT_showDialog(VantorLayout::WebView*))},
        {Bridge, SIGNAL(SIGNAL_putOnTop(VantorLayout::WebView*)), Window, SLOT(SLOT_putOnTop(VantorLayout::WebView*))},
        {Bridge, SIGNAL(SIGNAL_resizeView(VantorLayout::WebView*)), Window,
         SLOT(SLOT_resizeView(VantorLayout::WebView*))},
        {Bridge,
         SIGNAL(SIGNAL_showQuickDialog(VantorGlobals::SyncState::DialogState,VantorGlobals::SyncState::DialogType,QString,QString)),
         Window,
         SLOT(SLOT_showQuickDialog(VantorGlobals::SyncState::DialogState,VantorGlobals::SyncState::DialogType,QString,QString))},
        {Bridge, SIGNAL(SIGNAL_hideQuickDialog()), Window, SLOT(SLOT_hideQuickDialog())},
        {Bridge, SIGNAL(SIGNAL_getSubdirs(QString)), Sync, SLOT(SLOT_getSubdirs(QString))},
        {Bridge, SIGNAL(SIGNAL_getSubdirsWithoutFile(QString,QString)), Sync,
         SLOT(SLOT_getSubdirsWithoutFile(QString,QString))},
        {Bridge, SIGNAL(SIGNAL_getDailySubdirsWithoutFile(QString,QString)), Sync,
         SLOT(SLOT_getDailySubdirsWithoutFile(QString,QString))},
        {Bridge, SIGNAL(SIGNAL_getDailyEntries(QString)), Sync, SLOT(SLOT_getDailyEntries(QString))},
        {Bridge, SIGNAL(SIGNAL_getCalendarEntries(QString,QString,QString)), Sync,
         SLOT(SLOT_getCalendarEntries(QString,QString,QString))},
        {Bridge, SIGNAL(SIGNAL_requestAvailableTCs()), Sync, SIGNAL(SIGNAL_requestAvailableTCs())},
        {Bridge, SIGNAL(SIGNAL_showOfflineDialog(QString,QStringList,QString,QString)), Sync,
         SLOT(SLOT_showOfflineDialog(QString,QStringList,QString,QString))},
        {Content, SIGNAL(SIGNAL_showOfflineDialog(QString,QStringList,QString,QString)), Sync,
         SLOT(SLOT_showOfflineDialog(QString,QStringList,QString,QString))},
        {Sync, SIGNAL(SIGNAL_runScript(QString)), Bridge, SLOT(SLOT_evaluateJS(QString))},
        {Bridge, SIGNAL(SIGNAL_quit()), Sync, SIGNAL(SIGNAL_quit())},
        {Bridge, SIGNAL(SIGNAL_corvaneInstallerDownloadDone(QString,QString)), Sync,
         SIGNAL(SIGNAL_corvaneInstallerDownloadDone(QString,QString))},
        {Bridge, SIGNAL(SIGNAL_runBonjourInstaller(QString,QString)), Sync,
         SIGNAL(SIGNAL_runBonjourInstaller(QString,QString))},
        {Bridge, SIGNAL(SIGNAL_initConfigs()), Sync, SIGNAL(SIGNAL_configChanged())},
        {Bridge, SIGNAL(SIGNAL_generateChallengeToken(quint32,QByteArray)), Sync,
         SLOT(SLOT_generateChallengeToken(quint32,QByteArray))},
        {Sync, SIGNAL(SIGNAL_challengeTokenReceived(QString)), Bridge, SLOT(SLOT_challengeTokenReceived(QString))},
        {Bridge, SIGNAL(SIGNAL_doReset(bool,bool)), Sync, SLOT(SLOT_doReset(bool,bool))},
        {Bridge, SIGNAL(SIGNAL_startSync()), Sync, SLOT(SLOT_startSync())},
        {Bridge, SIGNAL(SIGNAL_stopSync(bool)), Sync, SLOT(SLOT_stopSync(bool))},
        {Bridge, SIGNAL(SIGNAL_setTCTimes(QString,bool,QString,qint32)), Sync,
         SLOT(SLOT_setTCTimes(QString,bool,QString,qint32))},
        {Sync, SIGNAL(SIGNAL_tcTimesSet(VantorLib::CPStateFlags)), Bridge, SLOT(SLOT_tcTimesSet(VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_removeEntries(QStringList)), Sync, SLOT(SLOT_removeEntries(QStringList))},
        {Sync, SIGNAL(SIGNAL_entriesRemoved(VantorLib::CPStateFlags)), Bridge,
         SLOT(SLOT_entriesRemoved(VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_createDir(QString)), Sync, SLOT(SLOT_createDir(QString))},
        {Sync, SIGNAL(SIGNAL_dirCreated(VantorLib::CPStateFlags)), Bridge, SLOT(SLOT_dirCreated(VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_getTCTimes()), Sync, SLOT(SLOT_getTCTimes())},
        {Sync, SIGNAL(SIGNAL_tcTimesGet(QString,QString,VantorLib::CPStateFlags)), Bridge,
         SLOT(SLOT_tcTimesGet(QString,QString,VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_getFreeSpace()), Sync, SLOT(SLOT_getFreeSpace())},
        {Sync, SIGNAL(SIGNAL_freeSpaceReceived(quint64,VantorLib::CPStateFlags)), Bridge,
         SLOT(SLOT_freeSpaceReceived(quint64,VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_cleanupDisk(quint64)), Sync, SLOT(SLOT_cleanupDisk(quint64))},
        {Sync, SIGNAL(SIGNAL_cleanupDone(quint64,VantorLib::CPStateFlags)), Bridge,
         SLOT(SLOT_cleanupDone(quint64,VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_readBatteryStatus()), Sync, SLOT(SLOT_readBatteryStatus())},
        {Sync, SIGNAL(SIGNAL_batteryStatusReceived(int,VantorLib::CPStateFlags)), Bridge,
         SLOT(SLOT_batteryStatusReceived(int,VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_getEntries(QString)), Sync, SLOT(SLOT_getEntries(QString))},
        {Sync, SIGNAL(SIGNAL_entriesReceived(QStringList,VantorLib::CPStateFlags)), Bridge,
         SLOT(SLOT_entriesReceived(QStringList,VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_doBackup(QString,QString,QString)), Sync, SLOT(SLOT_doBackup(QString,QString,QString))},
        {Sync, SIGNAL(SIGNAL_backupDone(QString,VantorLib::CPStateFlags)), Bridge,
         SLOT(SLOT_backupDone(QString,VantorLib::CPStateFlags))},
        {Bridge, SIGNAL(SIGNAL_revertBackup(QString)), Sync, SLOT(SLOT_revertBackup(QString))},
        {Sync, SIGNAL(SIGNAL_backupRevertDone(VantorLib::CPStateFlags)), Bridge,
         SLOT(SLOT_backupRevertDone(VantorLib::CPStateFlags))},
        {Content, SIGNAL(SIGNAL_versionSuccess(QString,QString)), Sync, SLOT(SLOT_versionSuccess(QString,QString))},
        {Content, SIGNAL(SIGNAL_versionFailed(QString,QString,QString)), Sync,
         SLOT(SLOT_versionFailed(QString,QString,QString))},
    };
    // Returned by reference; being static, the table lasts until the program exits.
    return table;
}

}  // namespace

// The content-server client and the window are made with no parent, so the destructor deletes them
// by hand. The offline folder is read from the settings under "offlinefiledir".
DataSynchronizer::DataSynchronizer(QObject* provider, QObject* parent)
    : QObject(parent),
      _contentServer(new ContentServer(nullptr)),
      _window(new VantorLayout::Viewer(nullptr)),
      _provider(provider),
      _offlineFolder(Common::getSettingsValue(QStringLiteral("offlinefiledir")))
{
    // Registered before initJsObject, so Qt's meta-type system knows the types the table's rows
    // carry before any connection is made.
    VantorGlobals::registerMetaTypes();
    VantorLib::registerMetaTypes();
    // Comes last, since the table connects _window, _contentServer and _provider, which are all
    // set by now.
    initJsObject();
}

// The window first: it shows the bridge's web view, which goes with the bridge.
DataSynchronizer::~DataSynchronizer()
{
    delete _window;
    // Each pointer is set to null after its delete, so the null checks in isSyncing and
    // showSyncDialog also hold for a call made while the rest is torn down.
    _window = nullptr;
    delete _jsObject;
    _jsObject = nullptr;
    delete _contentServer;
    _contentServer = nullptr;
}

// A failure leaves the sync controller in use with the connections made so far.
void DataSynchronizer::initJsObject()
{
    // The bridge has this as its parent and is also deleted by hand in the destructor.
    _jsObject = new JsObject(this);
    // The objects go in Party order: this for Sync, the bridge, the provider, the window and the
    // content-server client. A false result is only logged.
    if (!pageBridgeConnections().connect({this, _jsObject, _provider, _window, _contentServer}))
        Logger::write(QStringLiteral("Could not make all datasynchronizer connections."));
}

quint64 DataSynchronizer::syncDeviceID() const
{
    return _device.deviceId();
}

// Nothing in the application calls it.
QString DataSynchronizer::syncDeviceIDasHexString() const
{
    return _device.deviceIdAsHexString();
}

QString DataSynchronizer::syncDeviceModel() const
{
    return _device.model();
}

bool DataSynchronizer::isSyncing() const
{
    // False without a bridge; otherwise StoredSyncState::isRunning decides from the bridge's
    // stored sync state.
    return _jsObject && StoredSyncState::isRunning(_jsObject->syncState());
}

bool DataSynchronizer::showSyncDialog(VantorGlobals::SyncState::SyncProcessState)
{
    // Returns false, and shows nothing, when there is no bridge or its page has no content yet
    // (size zero or less). Otherwise the bridge's dialog slot is called directly, not through a
    // connection, and the state passed in plays no part.
    if (!_jsObject || _jsObject->getPageContentSize() <= 0)
        return false;
    _jsObject->SLOT_showDialog(true);
    return true;
}
