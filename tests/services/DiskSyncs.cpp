/*
 * Interposes fsync and fdatasync. While recording is on, each call stores the calling thread and
 * the file its descriptor points to, then forwards to the next definition that dlsym finds. The
 * records sit in a global vector guarded by a mutex; the constructor clears it and turns recording
 * on.
 */
#include "DiskSyncs.h"

#include <QFile>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> recording{false};
std::mutex callsMutex;
std::vector<DiskSyncs::Call> recorded;

QString fileOf(int fd)
{
    // Names the file by reading the /proc/self/fd link for the descriptor.
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

void record(int fd)
{
    // Checked before taking the lock, so calls made outside a DiskSyncs lifetime cost no lock.
    if (!recording.load())
        return;
    const DiskSyncs::Call call{DiskSyncs::currentThread(), fileOf(fd)};
    std::lock_guard<std::mutex> lock(callsMutex);
    recorded.push_back(call);
}

using SyncCall = int (*)(int);

SyncCall next(const char* name)
{
    return reinterpret_cast<SyncCall>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd)
{
    // The next definition is looked up once, on the first call.
    static const SyncCall libraryCall = next("fsync");
    record(fd);
    return libraryCall(fd);
}

extern "C" int fdatasync(int fd)
{
    static const SyncCall libraryCall = next("fdatasync");
    record(fd);
    return libraryCall(fd);
}

DiskSyncs::DiskSyncs()
{
    std::lock_guard<std::mutex> lock(callsMutex);
    recorded.clear();
    recording = true;
}

DiskSyncs::~DiskSyncs()
{
    recording = false;
}

std::vector<DiskSyncs::Call> DiskSyncs::calls() const
{
    std::lock_guard<std::mutex> lock(callsMutex);
    return recorded;
}

pid_t DiskSyncs::currentThread()
{
    return pid_t(::syscall(SYS_gettid));
}
