#include <QCoreApplication>

#include "VantorClientMain.h"

// The device table, the sync windows, the stored sync states and the
// self-update. Slots whose work needs the sync windows (DataSynchronizer)
// are declared with their final signatures and do nothing until the sync
// windows are built; the others are complete.

void VantorClientMain::SLOT_tcAppeared(VantorLib::TCData)
{
    // Device filter and table: come with the sync windows.
}

void VantorClientMain::SLOT_tcIdling(VantorLib::TCData)
{
    // Restart after a busy state: comes with the sync windows.
}

void VantorClientMain::SLOT_tcDisappeared(VantorLib::TCData)
{
    // Removal and re-keying of the device's window: come with the sync windows.
}

// Battery reports are not shown.
void VantorClientMain::SLOT_tcBatteryStatus(VantorLib::TCData, int)
{
}

// The provider never announces a network device by itself.
void VantorClientMain::SLOT_Announce_Dorvik()
{
}

void VantorClientMain::SLOT_synchronize(VantorLib::TCData*)
{
    // Finding, reusing or creating a sync window: comes with the sync windows.
}

void VantorClientMain::SLOT_reannounceTCs()
{
    // Comes with the sync windows.
}

void VantorClientMain::SLOT_deleteDataSync(DataSynchronizer*)
{
    // Comes with the sync windows.
}

bool VantorClientMain::deleteDataSync(quint64)
{
    // Comes with the sync windows.
    return true;
}

DataSynchronizer* VantorClientMain::createDataSync(quint64)
{
    // Comes with the sync windows: until then no window can be made.
    return nullptr;
}

void VantorClientMain::SLOT_showSettings()
{
    showTab(0);
}

void VantorClientMain::SLOT_showAboutDialog()
{
    showTab(2);
}

void VantorClientMain::showTab(int)
{
    // Opening the settings page at a tab: comes with the sync windows.
}

void VantorClientMain::SLOT_onClickOnDock()
{
    // Bringing the current sync window forward: comes with the sync windows.
}

// Any message of a later start means "show yourself": its text is not examined.
void VantorClientMain::SLOT_singleAppMessage(QString)
{
    SLOT_synchronize();
}

void VantorClientMain::SLOT_setProcessState(quint64, VantorGlobals::SyncState::SyncProcessState)
{
    // Storing the state and showing it in the tray: comes with the sync windows.
}

void VantorClientMain::SLOT_showLastSyncState(VantorGlobals::SyncState::SyncProcessState)
{
    // Comes with the sync windows.
}

void VantorClientMain::SLOT_runCorvaneInstaller(QString, QString)
{
    // Comes with the self-update download.
}

void VantorClientMain::startUpdateProcess()
{
    // Comes with the self-update download.
}

void VantorClientMain::SLOT_processFinished(int, QProcess::ExitStatus)
{
    // Comes with the self-update download.
}

void VantorClientMain::SLOT_quitCorvane()
{
    QCoreApplication::quit();
}

// Service discovery comes with the system (Avahi): there is nothing to install.
void VantorClientMain::SLOT_runBonjourInstaller(QString, QString)
{
}

// Installers are handed to the desktop's opener, never run as child
// processes, so nothing reaches the two process slots.
void VantorClientMain::SLOT_processError(QProcess::ProcessError)
{
}

void VantorClientMain::SLOT_restartCorvane(int, QProcess::ExitStatus)
{
}
