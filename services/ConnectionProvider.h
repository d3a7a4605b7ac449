#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "CPStateFlags.h"
#include "TCData.h"
#include "TCEntryItem.h"

namespace VantorLib {

class ConnectionProviderPrivate;
class TCWorker;

// The executable's one door to training computers. Construction starts the
// offline-storage worker and the device library's listener: from then on
// devices arrive and leave on library threads and are announced with
// SIGNAL_TCAppeared and SIGNAL_TCDisappeared. Each device gets a worker on
// a thread of its own; the request slots route to it by the record's device
// id (a queued call by name) and its answer comes back as the provider
// signal of the same name, queued to the provider's thread. A request for a
// device without a worker is answered at once, on the caller's thread, with
// its failure flags and TC_NOT_FOUND.
//
// Everything here is reached by name through string connections: the types
// in the signatures are written fully qualified and must stay as they are.
//
// Threads: create, use and delete the provider on one thread with an event
// loop (the GUI thread). The device signals are emitted on library threads;
// connect receivers queued or automatic. Deletion stops the listener, lets
// each worker finish what it was asked and waits (bounded) for every worker
// thread; a running device operation is waited for to its end.
class ConnectionProvider : public QObject {
    Q_OBJECT
public:
    // offlineRoot: the folder of the offline-storage worker.
    ConnectionProvider(QObject* parent, const QString& offlineRoot);
    // As above, with the pause after each failed read of an arriving
    // device's description, in milliseconds. Tests shorten it, and call
    // install_fake_drivers() (tests/support) before the first provider, so
    // that devices come from the fake driver instead of the machine.
    ConnectionProvider(QObject* parent, const QString& offlineRoot, int deviceReadDelay);
    ~ConnectionProvider() override;

    // Chains the worker's result signals to the provider's signals; false
    // (and a log line per failed connection) when any could not be made.
    bool makeConnections(const VantorLib::TCWorker* worker);

public slots:
    void SLOT_getTCData(quint64 deviceId);
    void SLOT_readFile(VantorLib::TCData data, QString file);
    void SLOT_writeFile(VantorLib::TCData data, QString file, QByteArray fileData);
    void SLOT_writeOfflineFileToTC(VantorLib::TCData data, QString source, QString file, QByteArray fileData);
    void SLOT_mergeFile(VantorLib::TCData data, QString file, QByteArray fileData);
    void SLOT_getTimestamp(VantorLib::TCData data);
    void SLOT_getCurrentUserData(VantorLib::TCData data);
    void SLOT_getSubdirectories(VantorLib::TCData data, QString rootPath);
    void SLOT_getSubdirectoriesWithoutFile(VantorLib::TCData data, QString rootPath, QString fileName);
    void SLOT_getDailySubdirectoriesWithoutFile(VantorLib::TCData data, QString rootPath,
                                                QString fileName = QString());
    void SLOT_getDailyEntries(VantorLib::TCData data, QString rootPath);
    void SLOT_getCalendarEntries(VantorLib::TCData data, QString rootPath, QString dateTypes,
                                 QString subFolderPattern);
    // Asks the device's running operation to stop, on the caller's thread;
    // returns at once. No answer for a registered device.
    void SLOT_cancel(VantorLib::TCData data);
    void SLOT_doReset(VantorLib::TCData data, bool sleep, bool do_factory_defaults);
    void SLOT_startSync(VantorLib::TCData data);
    void SLOT_stopSync(VantorLib::TCData data, bool syncSuccess);
    void SLOT_setTCTimes(VantorLib::TCData data, QDateTime system, bool trusted, QDateTime local, int timezone);
    void SLOT_getTCTimes(VantorLib::TCData data);
    void SLOT_generateChallengeToken(VantorLib::TCData data, quint32 userId, QByteArray nonse);
    void SLOT_updateFW(VantorLib::TCData data, QString updateFile, bool makeRoom);
    void SLOT_ADB_enable(VantorLib::TCData data, bool enable);
    void SLOT_KFTP_installUpdate(VantorLib::TCData data, QString updateFile, bool makeRoom);
    void SLOT_copyFirmwareData(VantorLib::TCData data, QString path);
    void SLOT_removeFile(VantorLib::TCData data, QString path);
    void SLOT_createDirectory(VantorLib::TCData data, QString path);
    void SLOT_removeDirectory(VantorLib::TCData data, QString path);
    void SLOT_removeEntry(VantorLib::TCData data, QString path);
    void SLOT_removeEntries(VantorLib::TCData data, QStringList entryList);
    void SLOT_getFreeSpace(VantorLib::TCData data);
    void SLOT_cleanupDisk(VantorLib::TCData data, quint64 requiredSpace);
    void SLOT_getTCDirSize(VantorLib::TCData data, QString rootPath);
    void SLOT_doBackup(VantorLib::TCData data, QString listOfDirs, QString from, QString to);
    void SLOT_revertBackup(VantorLib::TCData data, QString backupDir);
    void SLOT_getEntries(VantorLib::TCData data, QString rootPath);
    void SLOT_readBatteryStatus(VantorLib::TCData data);

    // Files on the computer, served by the offline-storage worker.
    void SLOT_readOfflineFile(QString file);
    void SLOT_writeOfflineFile(QString file, QByteArray data);
    void SLOT_isOfflineFile(QString file);

    // Registers the folder rootPath as the local training computer
    // (LOCAL_DEVICE_DEVICEID), replacing an earlier one.
    void SLOT_createLocalTC(QString rootPath);

signals:
    void SIGNAL_TCAppeared(VantorLib::TCData data);
    void SIGNAL_TCRerouted(VantorLib::TCData data);
    void SIGNAL_TCIdling(VantorLib::TCData data);
    void SIGNAL_TCBatteryStatus(VantorLib::TCData data, int charge);
    void SIGNAL_TCDisappeared(VantorLib::TCData data);
    void SIGNAL_TCDataReceived(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_fileRead(VantorLib::TCData data, QByteArray fileData, VantorLib::CPStateFlags flags);
    void SIGNAL_fileWrote(VantorLib::TCData data, qint64 bytesWritten, VantorLib::CPStateFlags flags);
    void SIGNAL_fileMerged(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_timestampReceived(VantorLib::TCData data, QDateTime timestamp, VantorLib::CPStateFlags flags);
    void SIGNAL_currentUserDataReceived(VantorLib::TCData data, QString userPath, quint32 userId, quint64 masterId,
                                        VantorLib::CPStateFlags flags);
    void SIGNAL_subdirectoriesReceived(VantorLib::TCData data, QStringList subdirs, VantorLib::CPStateFlags flags);
    void SIGNAL_getDailyEntriesReceived(VantorLib::TCData data, QStringList entries, VantorLib::CPStateFlags flags);
    void SIGNAL_getCalendarEntriesReceived(VantorLib::TCData data, QStringList entries,
                                           VantorLib::CPStateFlags flags);
    void SIGNAL_cancelled(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_offLineFileRead(QByteArray fileData, VantorLib::CPStateFlags flags);
    void SIGNAL_offLineFileWrote(VantorLib::CPStateFlags flags);
    void SIGNAL_offLineFileExists(VantorLib::CPStateFlags flags);
    void SIGNAL_fileRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_directoryCreated(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_directoryRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_entryRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_entriesRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_entriesReceived(VantorLib::TCData data, VantorLib::TCEntryItem rootItem,
                                VantorLib::CPStateFlags flags);
    void SIGNAL_TCExported(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_usbDebugInterfaceStarted(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_usbDebugInterfaceStopped(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_hidRequestSent(VantorLib::TCData data, int id, QByteArray hidResponse, int returnCode,
                               VantorLib::CPStateFlags flags);
    void SIGNAL_hidRequestCancelled(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_hidAdvertisementReceived(VantorLib::TCData data, int id, QByteArray advertisement,
                                         VantorLib::CPStateFlags flags);
    void SIGNAL_challengeTokenReceived(VantorLib::TCData data, QString challengeToken, VantorLib::CPStateFlags flags);
    void SIGNAL_fwUpdateProgress(int progress, int total, VantorLib::CPStateFlags flags);
    void SIGNAL_fileWriteProgress(int progress, int total, VantorLib::CPStateFlags flags);
    void SIGNAL_firmwareUpdated(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_firmwareDataCopied(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_tcTimesSet(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_tcTimesGet(VantorLib::TCData data, QDateTime system, QDateTime local, VantorLib::CPStateFlags flags);
    void SIGNAL_freeSpaceReceived(VantorLib::TCData data, quint64 freeSpace, VantorLib::CPStateFlags flags);
    void SIGNAL_cleanupDone(VantorLib::TCData data, quint64 freeSpace, VantorLib::CPStateFlags flags);
    void SIGNAL_batteryStatusReceived(VantorLib::TCData data, int charge, VantorLib::CPStateFlags flags);
    void SIGNAL_tcDirSizeReceived(VantorLib::TCData data, quint64 freeSpace, VantorLib::CPStateFlags flags);
    void SIGNAL_backupDone(VantorLib::TCData data, QString backupDir, VantorLib::CPStateFlags flags);
    void SIGNAL_backupRevertDone(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_ATCfirmwareUpdated(VantorLib::CPStateFlags flags);
    void SIGNAL_ADB_enableComplete(VantorLib::TCData data, bool enable, VantorLib::CPStateFlags flags);
    void SIGNAL_KFTP_installUpdateComplete(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_Announce_Dorvik();
    void SIGNAL_Removed_Dorvik();

protected:
    // The private part, for subclasses that look inside (tests).
    ConnectionProviderPrivate& privatePart() const { return *d; }

private:
    ConnectionProviderPrivate* const d;
};

}  // namespace VantorLib
