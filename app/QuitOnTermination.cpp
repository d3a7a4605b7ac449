/*
 * Turns SIGTERM, SIGINT and SIGHUP into a quit on the GUI thread. The handler writes one byte per
 * signal into a non-blocking pipe, and a socket notifier on the read end calls SLOT_readSignal,
 * which logs, emits and quits. The pipe and the previous handlers are file-scope globals shared by
 * the handler, constructor and destructor, so only one instance installs them.
 */
#include "QuitOnTermination.h"

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "Logger.h"

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
const int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[kSignalCount];

extern "C" void writeSignalToPipe(int signalNumber)
{
    // write may change errno, which the interrupted code may be about to read; restoring it keeps
    // the handler unnoticed.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do when the pipe is full: a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

QuitOnTermination::QuitOnTermination(QObject* parent) : QObject(parent)
{
    // A pipe that is still open means another instance is installed; this one then stays without a
    // notifier, and isInstalled reports false.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        VantorLib::Logger::write(QStringLiteral("Cannot watch for quit requests of the system: "
                                                "end Corvane from its tray menu."));
        return;
    }
    _notifier.reset(new QSocketNotifier(g_pipe[0], QSocketNotifier::Read));
    connect(_notifier.get(), SIGNAL(activated(int)), this, SLOT(SLOT_readSignal()));
    struct sigaction action = {};
    action.sa_handler = writeSignalToPipe;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], nullptr, &g_previous[i]);
        // A signal that whoever started Corvane ignores (nohup) stays ignored.
        if (g_previous[i].sa_handler != SIG_IGN)
            ::sigaction(kSignals[i], &action, nullptr);
    }
}

QuitOnTermination::~QuitOnTermination()
{
    if (!_notifier)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    // The notifier is deleted before the descriptor it watches is closed.
    _notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitOnTermination::SLOT_readSignal()
{
    unsigned char byte = 0;
    // The read end is non-blocking: when nothing is there, read returns -1 and the slot does
    // nothing.
    if (::read(g_pipe[0], &byte, 1) != 1)
        return;
    VantorLib::Logger::write(QStringLiteral("Quit requested by the system (signal ") + QString::number(byte)
                             + QStringLiteral(")."));
    emit SIGNAL_terminationRequested(byte);
    QCoreApplication::quit();
}
