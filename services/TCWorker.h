#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

#include "CPStateFlags.h"
#include "FailureTable.h"
#include "TCData.h"
#include "TCEntryItem.h"
#include "kelvo/entry.hpp"
#include "kelvo/path.hpp"

namespace kelvo {
class exception;
class session;
}  // namespace kelvo

namespace VantorLib {

class KV2Listener;
class SessionGuard;

// Carries out every operation on one training computer, on a thread of its
// own. Requests arrive as queued slot calls by name (the types below are
// written fully qualified for those string connections), so the slots run
// one at a time in the order of arrival; each answers with one result
// signal that carries the request's TCData and CPStateFlags. No exception
// leaves a slot.
//
// A worker without a guard works in local mode: its slots act on the
// computer's files below rootPath, or answer a fixed value, and never reach
// the device library.
//
// Threads: the slots and the operation helpers run on the worker's thread;
// cancel(), getTCData() and getSession() may be called from any thread;
// cleanup() on the provider's thread while the listener lives, the
// destructor on the thread that owns the worker, one after the other. The
// destructor never reaches the listener: a worker removed with its device
// may end after the listener has gone. Lock order around an operation: the
// guard's mutex, then the session lock (try mode); cleanup() takes the
// listener's map mutex before the guard's.
class TCWorker : public QObject {
    Q_OBJECT
public:
    // Takes ownership of guard (null: local mode). listener (not owned) is
    // the one that made the guard; rootPath goes in front of local paths.
    TCWorker(VantorLib::TCData data, VantorLib::KV2Listener* listener, QObject* parent,
             VantorLib::SessionGuard* guard, QString rootPath);
    ~TCWorker() override;

    // Asks the operation in progress, if any, to stop; returns at once and
    // never waits for it. Does nothing in local mode or without a device.
    void cancel();
    // Detaches the worker from its device before shut-down: every later
    // operation fails as if the device had gone.
    void cleanup();
    VantorLib::TCData getTCData() const;
    VantorLib::SessionGuard* getSession() const;

    // The two log lines of a library exception: its class, then its message.
    static void logException(const kelvo::exception& e);
    // The one log line of another standard exception.
    static void logStdException(const std::exception& e);

    // The frame of a device operation: runs body with the device's session
    // under the guard and the session lock, then answers OK, or the
    // failures' flags for the exception it ended with (logged). A device
    // that has gone, or local mode, fails as kelvo::session_expired.
    VantorLib::CPStateFlags runOperation(const FailureTable& failures,
                                         const std::function<void(kelvo::session&)>& body);
    // The frame's failure handling alone, for operations whose steps take
    // the guard and the session lock each on their own: runs body and
    // answers OK, or the failures' flags for the exception it ended with
    // (logged).
    VantorLib::CPStateFlags runHandled(const FailureTable& failures, const std::function<void()>& body);

    // The pause between clearing a device's backup folder and the first
    // copy into it (1 s); tests shorten it. Worker's thread only.
    void setBackupPause(int milliseconds);

    // --- helpers of the operations, on the worker's thread ---
    VantorLib::CPStateFlags deleteEntry(const QString& path, kelvo::entry::type_t type);
    bool isLocalFile(QString file);
    VantorLib::CPStateFlags getEntries(VantorLib::TCEntryItem* item);
    VantorLib::CPStateFlags fetchTCEntries(VantorLib::TCEntryItem* item, kelvo::path& path,
                                           VantorLib::SessionGuard& guard);
    VantorLib::CPStateFlags fetchLocalEntries(VantorLib::TCEntryItem* item, QDir& dir);
    bool includeFile(VantorLib::TCEntryItem* item, const QString& name);
    QStringList parentEntriesToStringList(VantorLib::TCEntryItem* item);
    bool isDailyFolder(const QString& name);
    bool isWeeklyFolder(const QString& name);
    bool isTimeFolder(const QString& name);
    bool tooOldDailyFolder(const QString& name, const QDate& date);
    quint64 getFreeSpace();
    quint64 getFragmentSize();
    quint64 cleanupDisk(quint64 requiredBytes);
    quint64 getTCEntrySize(VantorLib::TCEntryItem* item, quint64 fragmentSize);
    VantorLib::CPStateFlags makeRoomFor(quint64 needed, quint64 free);
    void deleteFWDirectories(const QList<QFileInfo>& dirs);
    void writeLocalFileToTC(const QString& localPath, const QString& devicePath);
    VantorLib::CPStateFlags copyFWData(const QString& hex, const QString& path);
    // The device file's content, or the read's failure flags and no content.
    VantorLib::CPStateFlags readDeviceFile(const QString& devicePath, QByteArray& content);
    VantorLib::CPStateFlags readTCnWriteHD(QString devicePath, QString localPath);
    bool exportTCData(const VantorLib::TCData& data, VantorLib::TCEntryItem* item, const QString& localFolder);
    VantorLib::CPStateFlags importTCData(const VantorLib::TCData& data, VantorLib::TCEntryItem* item,
                                         const QString& devicePath);

public slots:
    void SLOT_getTCData();

    // Device files.
    void SLOT_readFile(VantorLib::TCData data, QString file);
    void SLOT_writeFile(VantorLib::TCData data, QString file, QByteArray fileData);
    void SLOT_writeOfflineFileToTC(VantorLib::TCData data, QString srcPath, QString dstPath, QByteArray content);
    void SLOT_mergeFile(VantorLib::TCData data, QString file, QByteArray fileData);
    void SLOT_createDirectory(VantorLib::TCData data, QString path);
    void SLOT_removeFile(VantorLib::TCData data, QString path);
    void SLOT_removeDirectory(VantorLib::TCData data, QString path);
    void SLOT_removeEntry(VantorLib::TCData data, QString path);
    void SLOT_removeEntries(VantorLib::TCData data, QStringList entries);

    // User data, timestamp and reset.
    void SLOT_getTimestamp(VantorLib::TCData data);
    void SLOT_getCurrentUserData(VantorLib::TCData data);
    void SLOT_reset(VantorLib::TCData data, bool sleep, bool do_factory_defaults);

    // Offline file store.
    void SLOT_readOfflineFile(QString file);
    void SLOT_writeOfflineFile(QString file, QByteArray data);
    void SLOT_isOfflineFile(QString file);

    // Listings and entry trees.
    void SLOT_getEntries(VantorLib::TCData data, QString rootPath);
    void SLOT_getSubdirectories(VantorLib::TCData data, QString rootPath);
    void SLOT_getSubdirectoriesWithoutFile(VantorLib::TCData data, QString rootPath, QString fileName);
    void SLOT_getDailySubdirectoriesWithoutFile(VantorLib::TCData data, QString rootPath, QString fileName);
    void SLOT_getDailyEntries(VantorLib::TCData data, QString rootPath);
    void SLOT_getCalendarEntries(VantorLib::TCData data, QString rootPath, QString dateTypes,
                                 QString subFolderPattern);

    // Time, battery, sync and challenge token.
    void SLOT_generateChallengeToken(VantorLib::TCData data, uint userId, QByteArray nonse);
    void SLOT_startSync();
    void SLOT_stopSync(bool syncSuccess);
    void SLOT_setTCTimes(VantorLib::TCData data, QDateTime system, bool trusted, QDateTime local, int timezone);
    void SLOT_getTCTimes(VantorLib::TCData data);
    void SLOT_readBatteryStatus(VantorLib::TCData data);

    // Disk space and clean-up.
    void SLOT_getFreeSpace(VantorLib::TCData data);
    void SLOT_cleanupDisk(VantorLib::TCData data, qulonglong requiredBytes);
    void SLOT_getTCDirSize(VantorLib::TCData data, QString rootPath);

    // Firmware.
    void SLOT_updateFW(VantorLib::TCData data, QString updateFile, bool makeRoom);
    void SLOT_KFTP_installUpdate(VantorLib::TCData data, QString updateFile, bool makeRoom);
    void SLOT_ADB_enable(VantorLib::TCData data, bool enable);
    void SLOT_copyFWData(VantorLib::TCData data, const QString& path);

    // Backups.
    void SLOT_doBackup(VantorLib::TCData data, QString listOfDirs, QString from, QString to);
    void SLOT_revertBackup(VantorLib::TCData data, QString backupDir);

signals:
    void SIGNAL_TCDataReceived(VantorLib::TCData data, VantorLib::CPStateFlags flags);

    void SIGNAL_fileRead(VantorLib::TCData data, QByteArray fileData, VantorLib::CPStateFlags flags);
    void SIGNAL_fileWrote(VantorLib::TCData data, qlonglong bytesWritten, VantorLib::CPStateFlags flags);
    void SIGNAL_fileMerged(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_directoryCreated(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_fileRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_directoryRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_entryRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_entriesRemoved(VantorLib::TCData data, VantorLib::CPStateFlags flags);

    void SIGNAL_timestampReceived(VantorLib::TCData data, QDateTime timestamp, VantorLib::CPStateFlags flags);
    void SIGNAL_currentUserDataReceived(VantorLib::TCData data, QString userPath, uint userId, qulonglong masterId,
                                        VantorLib::CPStateFlags flags);

    void SIGNAL_offLineFileRead(QByteArray fileData, VantorLib::CPStateFlags flags);
    void SIGNAL_offLineFileWrote(VantorLib::CPStateFlags flags);
    void SIGNAL_offLineFileExists(VantorLib::CPStateFlags flags);

    void SIGNAL_entriesReceived(VantorLib::TCData data, VantorLib::TCEntryItem rootItem,
                                VantorLib::CPStateFlags flags);
    void SIGNAL_subdirectoriesReceived(VantorLib::TCData data, QStringList subdirs, VantorLib::CPStateFlags flags);
    void SIGNAL_getDailyEntriesReceived(VantorLib::TCData data, QStringList entries, VantorLib::CPStateFlags flags);
    void SIGNAL_getCalendarEntriesReceived(VantorLib::TCData data, QStringList entries,
                                           VantorLib::CPStateFlags flags);

    void SIGNAL_challengeTokenReceived(VantorLib::TCData data, QString challengeToken, VantorLib::CPStateFlags flags);
    void SIGNAL_tcTimesSet(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_tcTimesGet(VantorLib::TCData data, QDateTime system, QDateTime local, VantorLib::CPStateFlags flags);
    void SIGNAL_batteryStatusReceived(VantorLib::TCData data, int charge, VantorLib::CPStateFlags flags);

    void SIGNAL_freeSpaceReceived(VantorLib::TCData data, qulonglong freeSpace, VantorLib::CPStateFlags flags);
    void SIGNAL_cleanupDone(VantorLib::TCData data, qulonglong freeSpace, VantorLib::CPStateFlags flags);
    void SIGNAL_tcDirSizeReceived(VantorLib::TCData data, qulonglong freeSpace, VantorLib::CPStateFlags flags);

    void SIGNAL_firmwareUpdated(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_KFTP_installUpdateCompleted(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_ADBenableCompleted(VantorLib::TCData data, bool enable, VantorLib::CPStateFlags flags);
    void SIGNAL_fwDataCopied(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_fwUpdateProgress(int progress, int total, VantorLib::CPStateFlags flags);

    void SIGNAL_backupDone(VantorLib::TCData data, QString backupDir, VantorLib::CPStateFlags flags);
    void SIGNAL_backupRevertDone(VantorLib::TCData data, VantorLib::CPStateFlags flags);

    // Declared for the provider's chains; no operation emits them.
    void SIGNAL_TCExported(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_usbDebugInterfaceStarted(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_usbDebugInterfaceStopped(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_hidRequestSent(VantorLib::TCData data, int id, QByteArray hidResponse, int returnCode,
                               VantorLib::CPStateFlags flags);
    void SIGNAL_hidRequestCancelled(VantorLib::TCData data, VantorLib::CPStateFlags flags);
    void SIGNAL_hidAdvertisementReceived(VantorLib::TCData data, int id, QByteArray advertisement,
                                         VantorLib::CPStateFlags flags);
    void SIGNAL_fileWriteProgress(int progress, int total, VantorLib::CPStateFlags flags);

private:
    // The device's guard; kelvo::session_expired in local mode.
    SessionGuard& sessionGuard();
    // Creates the device folder sub for the local folder node and writes
    // its content below it; adds the places that failed to lastFiles.
    CPStateFlags importFolder(const TCData& data, TCEntryItem* folder, const QString& sub, QString& lastFiles);

    SessionGuard* _guard;
    KV2Listener* _listener;
    const TCData _data;
    const bool _local;
    QString _rootPath;
    int _backupPause = 1000;
};

}  // namespace VantorLib
