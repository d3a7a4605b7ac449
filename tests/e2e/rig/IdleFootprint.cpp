/*
 * Takes the idle figures as a chain of single-shot timers, each step scheduling the next through
 * after(). The steps are: settle, read tray-only memory and open the window, settle again, note
 * the CPU time, wait the open-window span, then derive CPU per minute and memory and emit
 * SIGNAL_done.
 */
#include "IdleFootprint.h"

#include "ProcessUsage.h"
#include "VantorClientMain.h"

IdleFootprint::IdleFootprint(VantorClientMain* controller, int settleMs, int windowOpenMs)
    : _controller(controller), _settleMs(settleMs), _windowOpenMs(windowOpenMs)
{
}

void IdleFootprint::start()
{
    after(_settleMs, &IdleFootprint::SLOT_trayOnlySettled);
}

void IdleFootprint::SLOT_trayOnlySettled()
{
    _figures.trayOnlyRssKb = ProcessUsage::residentKb();
    // As the user opens it from the tray without a device.
    _controller->SLOT_onClickOnDock();
    after(_settleMs, &IdleFootprint::SLOT_windowSettled);
}

void IdleFootprint::SLOT_windowSettled()
{
    _cpuAtWindowSettled = ProcessUsage::cpuSeconds();
    after(_windowOpenMs, &IdleFootprint::SLOT_windowOpenMeasured);
}

void IdleFootprint::SLOT_windowOpenMeasured()
{
    const double used = ProcessUsage::cpuSeconds() - _cpuAtWindowSettled;
    // Scaled to a minute: 0.4 s used over a 20000 ms window gives 0.4 × 60000 / 20000 = 1.2 s per
    // minute.
    _figures.windowOpenCpuSecondsPerMinute = used * 60000.0 / _windowOpenMs;
    _figures.windowOpenRssKb = ProcessUsage::residentKb();
    emit SIGNAL_done();
}

void IdleFootprint::after(int ms, void (IdleFootprint::*next)())
{
    // The timer is bound to this object, so a pending step is dropped if the object is destroyed
    // first.
    QTimer::singleShot(ms, this, next);
}
