#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Ends the application as the tray menu's Quit does when the system asks
// the process to stop: SIGTERM (a logout, the service manager), SIGINT
// (Ctrl-C) and SIGHUP (the terminal or session it was started from ends). The normal shut-down then runs and the log gets its footer.
// The signal handler only writes the signal number into a pipe; the quit
// happens on the GUI thread, once the event loop reads it (a signal that
// comes before the loop runs is acted on when it starts).
//
// One object at a time per process, made and deleted on the GUI thread;
// the destructor puts the previous handlers back.
class QuitOnTermination : public QObject {
    Q_OBJECT
public:
    explicit QuitOnTermination(QObject* parent = nullptr);
    ~QuitOnTermination() override;

    bool isInstalled() const { return _notifier != nullptr; }

signals:
    // Emitted on the GUI thread, just before the application is told to quit.
    void SIGNAL_terminationRequested(int signalNumber);

private slots:
    void SLOT_readSignal();

private:
    std::unique_ptr<QSocketNotifier> _notifier;
};
