#include "VantorClientMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>

#include "ApplicationEnd.h"
#include "Common.h"
#include "ConnectionChain.h"
#include "DataSynchronizer.h"
#include "Logger.h"
#include "TrayIcon.h"
#include "TrayPresence.h"

using VantorLib::Common;
using VantorLib::Logger;

VantorClientMain* VantorClientMain::_instance = nullptr;

namespace {

const QString kWithoutTray = QStringLiteral("Closing its window quits Corvane; start Corvane again to open it, or add "
                                            "a tray to the desktop (for GNOME, the AppIndicator extension).");

}  // namespace

VantorClientMain::VantorClientMain(QWidget* parent, ConnectionProviderFactory providerFactory,
                                   const QByteArray& xDisplay)
    : QWidget(parent), _providerFactory(std::move(providerFactory))
{
    VantorGlobals::registerMetaTypes();
    initVersionInformation();
    initProxy();
    initLanguage();
    initTCHandler();
    createTrayIcon(xDisplay);
    checkFirstTimeUse();
    _instance = this;
}

// Windows first (the provider still answers them), then the provider (its
// threads and the device listener stop), the tray icon, and last the
// settings' last write and the log's footer.
// Every window goes, also one whose entry another window took over; no
// event loop runs any more to carry out their deletion, so it is done here.
VantorClientMain::~VantorClientMain()
{
    _instance = nullptr;
    QList<QPointer<DataSynchronizer>> windows;
    for (DataSynchronizer* window : findChildren<DataSynchronizer*>(QString(), Qt::FindDirectChildrenOnly))
        windows.append(window);
    for (const QPointer<DataSynchronizer>& window : windows) {
        if (!window)
            continue;
        SLOT_deleteDataSync(window);
        QCoreApplication::sendPostedEvents(window, QEvent::DeferredDelete);
    }
    delete _provider;  // its workers and the device library stop
    delete _trayIcon;
    _trayIcon = nullptr;
    ApplicationEnd::finish();
}

VantorClientMain* VantorClientMain::getInstance()
{
    return _instance;
}

void VantorClientMain::initTCHandler()
{
    _provider = _providerFactory(this, QDir(QDir::homePath()).absolutePath());
    ConnectionChain chain;
    chain.connect(_provider, SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)), this,
                  SLOT(SLOT_tcAppeared(VantorLib::TCData)))
        .connect(_provider, SIGNAL(SIGNAL_TCIdling(VantorLib::TCData)), this, SLOT(SLOT_tcIdling(VantorLib::TCData)))
        .connect(_provider, SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)), this,
                 SLOT(SLOT_tcDisappeared(VantorLib::TCData)))
        .connect(_provider, SIGNAL(SIGNAL_Announce_Dorvik()), this, SLOT(SLOT_Announce_Dorvik()))
        .connect(_provider, SIGNAL(SIGNAL_TCBatteryStatus(VantorLib::TCData,int)), this,
                 SLOT(SLOT_tcBatteryStatus(VantorLib::TCData,int)));
    if (!chain.ok())
        Logger::write(QStringLiteral(" ERROR: Could not make all connection provider connections: "
                                     "devices will not be noticed."));
}

// What the desktop's tray is at the start decides, before the icon is shown
// and before any window is made, what closing the window does.
void VantorClientMain::createTrayIcon(const QByteArray& xDisplay)
{
    _trayPresence = new TrayPresence(xDisplay, this);
    QGuiApplication::setQuitOnLastWindowClosed(!_trayPresence->present());
    if (!_trayPresence->present())
        Logger::write(QStringLiteral("This desktop shows no tray icons, so Corvane's icon and menu are hidden. ")
                      + kWithoutTray);
    _trayIcon = new VantorLayout::TrayIcon(_translations, this);
    ConnectionChain chain;
    chain.connect(_trayPresence, SIGNAL(SIGNAL_changed(bool)), this, SLOT(SLOT_trayPresenceChanged(bool)))
        .connect(_trayIcon, SIGNAL(SIGNAL_synchronize()), this, SLOT(SLOT_synchronize()))
        .connect(_trayIcon, SIGNAL(SIGNAL_showAboutDialog()), this, SLOT(SLOT_showAboutDialog()))
        .connect(_trayIcon, SIGNAL(SIGNAL_showSettings()), this, SLOT(SLOT_showSettings()))
        .connect(_trayIcon, SIGNAL(SIGNAL_showState(VantorGlobals::SyncState::SyncProcessState)), this,
                 SLOT(SLOT_showLastSyncState(VantorGlobals::SyncState::SyncProcessState)));
    _trayIcon->show();
    if (!chain.ok())
        Logger::write(QStringLiteral("Could not make all tray icon connections."));
}

// A tray that comes (the panel started after Corvane at a login) makes
// Corvane what it is with a tray from the start, and one that goes what it
// is without; windows on screen stay there, with their new titles.
void VantorClientMain::SLOT_trayPresenceChanged(bool present)
{
    QGuiApplication::setQuitOnLastWindowClosed(!present);
    if (present)
        Logger::write(QStringLiteral("A tray came to the desktop: Corvane's icon and menu are in it, and closing "
                                     "its window leaves Corvane running there."));
    else
        Logger::write(QStringLiteral("The desktop's tray went away, so Corvane's icon and menu are hidden. ")
                      + kWithoutTray);
    retitleSyncWindows();
}

void VantorClientMain::checkFirstTimeUse()
{
    if (Common::getSettingsValue(QStringLiteral("secondtimeuse")) == QLatin1String("1")) {
        Logger::write(QStringLiteral("*** Second time use detected ***"));
        return;
    }
    // Once the user has chosen in the settings page, the choice stands.
    if (!Common::hasStoredSetting(QStringLiteral("startwithos")))
        Common::setApplicationAutostart(Common::getSettingsValue(QStringLiteral("app_name")), true);
    Logger::write(QStringLiteral("*** First time use detected ***"));
    if (_syncWindows.isEmpty())
        SLOT_synchronize();
}

void VantorClientMain::SLOT_configChangedFromOutside()
{
    initProxy();
    initLanguage();
    if (_trayIcon)
        _trayIcon->SLOT_setTexts(_translations);
    retitleSyncWindows();
}
