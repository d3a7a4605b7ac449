// The start-up's check of the display and Qt's messages while its platform
// sets itself up, without Qt: the program that the tests of PlatformFailure
// start on an X server of their own.
//
//   platform_failure_probe <fatal message>|--warn:<warning>|--fault|--fault-as-released|- [--when-ready]
//
// Checks the display as Corvane does, sends Qt's warning that it could not
// connect to the display, prints "checked" and waits for a line on its
// standard input (the test ends the display meanwhile, or not). Then it
// sends the fatal message or the warning, or reads memory that it may not
// (--fault), while the platform sets itself up (with --when-ready: once it
// is ready) and, unless that ends it, says that the platform is ready and
// ends with 0. With --fault-as-released, another thread reads that memory,
// and once the fault's handler waits on the check's connection, the
// platform is ready and the start-up releases that connection, as
// Corvane's does. A display that cannot be reached ends it with 3 after the
// check's line. Its abort or fault leaves no core file.
#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "DisplayCheck.h"
#include "PlatformFailure.h"
#include "support/hang_limit.hpp"

namespace {

Q_LOGGING_CATEGORY(platformCategory, "qt.qpa.xcb")

// A page that may not be read: a segmentation fault, as where Qt reads
// through a null pointer.
void fault()
{
    void* const page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::printf("%d\n", *static_cast<volatile int*>(page));
}

// Where the argument names a warning instead of a fatal message.
const char kWarning[] = "--warn:";

// The fault's handler waits this long for the display's end, on one socket.
const char kHandlerWaitMs[] = "0xc8";

// Whether the thread waits in the handler's poll() for one socket, as the
// kernel shows its system call: its number and arguments (a thread asleep in
// a page fault shows the fault's error code where the number stands).
bool waitsInHandlersPoll(pid_t thread)
{
    QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!call.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = call.readAll().split(' ');
    return fields.size() > 3 && fields[0].toLong() == SYS_poll && fields[2] == "0x1" && fields[3] == kHandlerWaitMs;
}

// The handler's wait gives no sign to wake on: the kernel's view of the
// thread is asked until it shows the wait, within the hang limit.
void faultAsReleased(PlatformFailure& failure, DisplayCheck& display)
{
    std::atomic<pid_t> faulting{0};
    // The faulting thread keeps a descriptor table of its own: the release
    // hangs the check's socket up for it too, but its close does not take
    // the socket away from the handler's wait, which so sees the hang-up in
    // every run (in a shared table, only where it looks before the close).
    std::thread other([&faulting] {
        faulting = pid_t(::syscall(SYS_gettid));
        if (::unshare(CLONE_FILES) == 0)
            fault();
    });
    const QDeadlineTimer limit(test_limits::kHangLimitMs);
    while ((faulting == 0 || !waitsInHandlersPoll(faulting)) && !limit.hasExpired())
        ::sched_yield();
    failure.platformReady();
    display.release();
    other.join();
}

}  // namespace

int main(int argc, char** argv)
{
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    DisplayCheck display(1, argv);
    if (!display.problem().empty()) {
        std::fprintf(stderr, "%s\n", display.problem().c_str());
        return 3;
    }
    PlatformFailure failure(display);
    qCWarning(platformCategory, "could not connect to display");
    std::printf("checked\n");
    std::fflush(stdout);
    char answer[16];
    if (!std::fgets(answer, sizeof answer, stdin))
        return 4;
    if (argc > 2 && std::strcmp(argv[2], "--when-ready") == 0)
        failure.platformReady();
    if (argc > 1 && std::strcmp(argv[1], "--fault") == 0)
        fault();
    else if (argc > 1 && std::strcmp(argv[1], "--fault-as-released") == 0)
        faultAsReleased(failure, display);
    else if (argc > 1 && std::strncmp(argv[1], kWarning, std::strlen(kWarning)) == 0)
        qWarning("%s", argv[1] + std::strlen(kWarning));
    else if (argc > 1 && std::strcmp(argv[1], "-") != 0)
        qFatal("%s", argv[1]);
    failure.platformReady();
    return 0;
}
