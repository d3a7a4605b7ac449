#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Startup.h"
#include "support/app/FakeConnectionProvider.h"

namespace {

// With CORVANE_PROBE_GATE naming a file, the probe says it is ready (the
// file "<gate>.<pid>" appears) and waits for a shared lock of the gate,
// which the test holds until every probe is ready: so many probes start
// Corvane at one moment.
void passGate()
{
    const char* gate = std::getenv("CORVANE_PROBE_GATE");
    if (!gate)
        return;
    const int fd = ::open(gate, O_RDONLY);
    const std::string ready = std::string(gate) + "." + std::to_string(::getpid());
    const int readyFd = ::open(ready.c_str(), O_WRONLY | O_CREAT, 0600);
    if (readyFd >= 0)
        ::close(readyFd);
    if (fd >= 0) {
        ::flock(fd, LOCK_SH);
        ::close(fd);
    }
}

}  // namespace

// Corvane as main() runs it, with a fake connection provider in place of
// the real one (so no device driver starts): the program that the start-up
// tests start as a first or a second instance. It inherits the test's
// private home, runtime folder and display choice.
int main(int argc, char** argv)
{
    passGate();
    return runCorvane(argc, argv, [](QObject* parent, const QString& offlineRoot) -> QObject* {
        return new FakeConnectionProvider(parent, offlineRoot);
    });
}
