#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <mutex>

#include "CPStateFlags.h"
#include "TCData.h"
#include "TCEntryItem.h"

// A stand-in for VantorLib::ConnectionProvider with its signals and public
// slots, name for name and type for type (the application reaches the
// provider by string-based connections only), and none of its devices.
//
// Requests: every slot call is recorded (requests()). A request for a
// device that is not registered (registerDevice()) is answered at once, on
// the caller's thread and before the slot returns, with the provider's
// answer for a device without a worker. Requests for registered devices,
// and the offline-folder requests, get no answer: the test emits the
// answer signal itself, when it wants.
//
// Device events: appearFromThread() and the others emit the device
// signals on a thread of their own, as the device library does, so that
// receivers on the GUI thread get them queued. They return once the signal
// has been emitted.
//
// GUI thread, except that the signals may be emitted from any thread.
class FakeConnectionProvider : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString slot;
        QVariantList arguments;
    };

    explicit FakeConnectionProvider(QObject* parent = nullptr, const QString& offlineRoot = QString());
    ~FakeConnectionProvider() override;

    QString offlineRoot() const { return _offlineRoot; }

    void registerDevice(quint64 deviceId);
    void unregisterDevice(quint64 deviceId);
    QList<Request> requests() const;
    void clearRequests();

    void appearFromThread(const VantorLib::TCData& data);
    void idleFromThread(const VantorLib::TCData& data);
    void disappearFromThread(const VantorLib::TCData& data);
    void batteryStatusFromThread(const VantorLib::TCData& data, int charge);
    // Runs emission (which emits this object's signals) on a new thread and joins it.
    void emitFromThread(const std::function<void()>& emission);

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
    void SIGNAL_getCalendarEntriesReceived(VantorLib::TCData data, QStringList entries, VantorLib::CPStateFlags flags);
    void SIGNAL_cancelled(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_offLineFileRead(QByteArray fileData, VantorLib::CPStateFlags flags);
    void SIGNAL_offLineFileWrote(VantorLib::CPStateFlags flags);
    void SIGNAL_offLineFileExists(VantorLib::CPStateFlags flags);
    void SIGNAL_fileRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_directoryCreated(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_directoryRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_entryRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_entriesRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_entriesReceived(VantorLib::TCData data, VantorLib::TCEntryItem rootItem, VantorLib::CPStateFlags flags);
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
    void SLOT_getDailySubdirectoriesWithoutFile(VantorLib::TCData data, QString rootPath, QString fileName = QString());
    void SLOT_getDailyEntries(VantorLib::TCData data, QString rootPath);
    void SLOT_getCalendarEntries(VantorLib::TCData data, QString rootPath, QString dateTypes, QString subFolderPattern);
    void SLOT_cancel(VantorLib::TCData data);
    void SLOT_doReset(VantorLib::TCData data, bool sleep, bool do_factory_defaults);
    void SLOT_startSync(VantorLib::TCData data);
    void SLOT_stopSync(VantorLib::TCData data, bool syncSuccess);
    void SLOT_setTCTimes(VantorLib::TCData data, QDateTime system, bool trusted, QDateTime local, qint32 timezone);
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
    void SLOT_readOfflineFile(QString file);
    void SLOT_writeOfflineFile(QString file, QByteArray data);
    void SLOT_isOfflineFile(QString file);
    void SLOT_createLocalTC(QString rootPath);

private:
    // Records the request; true when the device has no worker, after the
    // provider's log line (the caller then emits the answer).
    bool hasNoWorker(const char* slot, const VantorLib::TCData& data, const QVariantList& arguments);
    void record(const char* slot, const QVariantList& arguments);

    QString _offlineRoot;
    mutable std::mutex _mutex;
    QSet<quint64> _registered;
    QList<Request> _requests;
};
