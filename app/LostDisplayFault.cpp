#include "LostDisplayFault.h"

#include <atomic>
#include <unistd.h>

#include "DisplayCheck.h"

namespace {

std::atomic<LostDisplayFault*> armed{nullptr};

// The server ends all its connections as it goes, one after the other; the
// check's may end a moment after Qt's.
const int kConnectionEndWaitMs = 200;

}  // namespace

LostDisplayFault::LostDisplayFault(const DisplayCheck& display) : _display(display), _line(display.lostLine() + "\n")
{
    struct sigaction action = {};
    action.sa_sigaction = handle;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    armed = this;
    if (::sigaction(SIGSEGV, &action, &_previous) != 0)
        armed = nullptr;
}

LostDisplayFault::~LostDisplayFault()
{
    disarm();
}

void LostDisplayFault::disarm()
{
    if (armed != this)
        return;
    ::sigaction(SIGSEGV, &_previous, nullptr);
    armed = nullptr;
}

// Back from the handler, a fault of an instruction comes again, now to the
// handler that was there before (disarm() puts it back before it lets go of
// this object); a SIGSEGV sent by another process is sent on.
void LostDisplayFault::handle(int signal, siginfo_t* info, void*)
{
    LostDisplayFault* const fault = armed;
    if (fault) {
        if (fault->_display.connectionEnded(kConnectionEndWaitMs)) {
            const ssize_t written = ::write(STDERR_FILENO, fault->_line.data(), fault->_line.size());
            static_cast<void>(written);
            ::_exit(1);
        }
        ::sigaction(SIGSEGV, &fault->_previous, nullptr);
    }
    if (info->si_code <= 0)
        ::raise(signal);
}
