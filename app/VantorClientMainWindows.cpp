#include <QCoreApplication>

#include "VantorClientMain.h"

// The device table and the sync windows: finding, reusing, re-keying and
// deleting them. Slots whose work needs the device table are declared with
// their final signatures and do nothing until it is built; the others are
// complete.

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
