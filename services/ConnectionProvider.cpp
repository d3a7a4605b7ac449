// The provider's construction, destruction and the chains from a worker's
// result signals to the provider's signals.
#include "ConnectionProvider.h"

#include "CheckedConnection.h"
#include "Common.h"
#include "ConnectionProviderPrivate.h"
#include "TCWorker.h"

namespace VantorLib {

namespace {

// A worker signal passed on under the same name and arguments, queued to
// the provider's thread.
#define SAME(signature) {SIGNAL(signature), SIGNAL(signature), Qt::QueuedConnection}

// Each row names a worker signal, the provider signal it feeds and the connection type. Two rows
// rename: the worker's install-completed signal reaches SIGNAL_KFTP_installUpdateComplete over an
// automatic connection, direct when sender and receiver share a thread and queued otherwise, and
// SIGNAL_fwDataCopied reaches SIGNAL_firmwareDataCopied, queued.
const std::vector<ConnectionRow>& workerChains()
{
    // Built once, on the first call, and shared by every later makeConnections call; the language
    // makes this initialisation run once even when threads reach it together.
    static const std::vector<ConnectionRow> chains{
        SAME(SIGNAL_TCDataReceived(VantorLib::TCData,VantorLib::CPStateFlags)),
        SAME(SIGNAL_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags)),
        SAME(SIGNAL_fileWrote(VantorLib::TCData,qint64,VantorLib::CPStateFlags)),
        SAME(SIGNAL_fileMerged(VantorLib::TCData,VantorLib::CPStateFlags)),
        SAME(SIGNAL_timestampReceived(VantorLib::TCData,QDateTime,VantorLib::CPStateFlags)),
        SAME(SIGNAL_currentUserDataReceived(VantorLib::TCData,QString,quint32,quint64,VantorLib::CPStateFlags)),
        SAME(SIGNAL_entriesReceived(VantorLib::TCData,VantorLib::TCEntryItem,VantorLib::CPStateFlags)),
        SAME(SIGNAL_subdirectoriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)),
        SAME(SIGNAL_getDailyEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)),
        SAME(SIGNAL_getCalendarEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)),
        SAME(SIGNAL_challengeTokenReceived(VantorLib::TCData,QString,VantorLib::CPStateFlags)),
        SAME(SIGNAL_fwUpdateProgress(int,int,VantorLib::CPStateFlags)),
        SAME(SIGNAL_fileWriteProgress(int,int,VantorLib::CPStateFlags)),
        SAME(SIGNAL_firmwareUpdated(VantorLib::TCData,VantorLib::CPStateFlags)),
        {SIGNAL(SIGNAL_KFTP_installUpdateCompleted(VantorLib::TCData,VantorLib::CPStateFlags)),
         SIGNAL(SIGNAL_KFTP_installUpdateComplete(VantorLib::TCData,VantorLib::CPStateFlags)), Qt::AutoConnection},
        {SIGNAL(SIGNAL_fwDataCopied(VantorLib::TCData,VantorLib::CPStateFlags)),
         SIGNAL(SIGNAL_firmwareDataCopied(VantorLib::TCData,VantorLib::CPStateFlags)), Qt::QueuedConnection},
        SAME(SIGNAL_tcTimesSet(VantorLib::TCData,VantorLib::CPStateFlags)),
        SAME(SIGNAL_tcTimesGet(VantorLib::TCData,QDateTime,QDateTime,VantorLib::CPStateFlags)),
        SAME(SIGNAL_fileRemoved(VantorLib::TCData,VantorLib::CPStateFlags)),
        SAME(SIGNAL_directoryCreated(VantorLib::TCData,VantorLib::CPStateFlags)),
        SAME(SIGNAL_directoryRemoved(VantorLib::TCData,VantorLib::CPStateFlags)),
        SAME(SIGNAL_entryRemoved(VantorLib::TCData,VantorLib::CPStateFlags)),
        SAME(SIGNAL_entriesRemoved(VantorLib::TCData,VantorLib::CPStateFlags)),
        SAME(SIGNAL_freeSpaceReceived(VantorLib::TCData,quint64,VantorLib::CPStateFlags)),
        SAME(SIGNAL_tcDirSizeReceived(VantorLib::TCData,quint64,VantorLib::CPStateFlags)),
        SAME(SIGNAL_backupDone(VantorLib::TCData,QString,VantorLib::CPStateFlags)),
        SAME(SIGNAL_backupRevertDone(VantorLib::TCData,VantorLib::CPStateFlags)),
        SAME(SIGNAL_cleanupDone(VantorLib::TCData,quint64,VantorLib::CPStateFlags)),
        SAME(SIGNAL_batteryStatusReceived(VantorLib::TCData,int,VantorLib::CPStateFlags)),
    };
    return chains;
}

#undef SAME

}  // namespace

// Delegates with the library-wide pause, __DEVICE_READ_DELAY milliseconds.
ConnectionProvider::ConnectionProvider(QObject* parent, const QString& offlineRoot)
    : ConnectionProvider(parent, offlineRoot, __DEVICE_READ_DELAY)
{
}

// The private part is handed this provider at construction; because d is a const pointer set only
// here, the provider never exists without its private part and never exchanges it.
ConnectionProvider::ConnectionProvider(QObject* parent, const QString& offlineRoot, int deviceReadDelay)
    : QObject(parent), d(new ConnectionProviderPrivate(this, offlineRoot, deviceReadDelay))
{
}

ConnectionProvider::~ConnectionProvider()
{
    // d is a plain owning pointer, so this delete is where the private part and everything it
    // holds are released; nothing else shown frees it.
    delete d;
}

bool ConnectionProvider::makeConnections(const TCWorker* worker)
{
    // The worker is the sender and the provider the receiver. The signatures are strings resolved
    // at run time, so a row whose text matches no signal fails only when this runs, not when the
    // code is compiled, and a returned false means at least one chain is missing.
    return connectRows(worker, this, workerChains());
}

}  // namespace VantorLib
