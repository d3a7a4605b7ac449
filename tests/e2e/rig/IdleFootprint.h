#pragma once
#include <QObject>
#include <QTimer>

class VantorClientMain;

// What the application costs while it waits for a device: its resident
// memory with only the tray icon, then with its window open (the page
// waiting for a device), and the CPU time the open window takes, scaled
// to a minute. Each figure is taken once the application has settled.
// GUI thread only.
class IdleFootprint : public QObject {
    Q_OBJECT
public:
    struct Figures {
        qint64 trayOnlyRssKb = -1;
        qint64 windowOpenRssKb = -1;
        double windowOpenCpuSecondsPerMinute = -1;
    };

    IdleFootprint(VantorClientMain* controller, int settleMs, int windowOpenMs);

    // Emits SIGNAL_done once every figure is taken.
    void start();
    const Figures& figures() const { return _figures; }

signals:
    void SIGNAL_done();

private slots:
    void SLOT_trayOnlySettled();
    void SLOT_windowSettled();
    void SLOT_windowOpenMeasured();

private:
    void after(int ms, void (IdleFootprint::*next)());

    VantorClientMain* _controller;
    const int _settleMs;
    const int _windowOpenMs;
    double _cpuAtWindowSettled = 0;
    Figures _figures;
};
