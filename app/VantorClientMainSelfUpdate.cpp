#include <QCoreApplication>

#include "VantorClientMain.h"

// Installing a downloaded application update, and what is left of the
// installers of other systems.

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
