/*
 * Builds the tray icon's menu and keeps its icon, tooltip and sync entry in step with the sync
 * state. lookOf() maps each state to an image prefix, text ids and whether the busy animation
 * runs. setIconState() applies that look and rewires the sync entry either to start a sync or to
 * open the state's page. Texts come from the translation list and are applied again whenever the
 * list or the state changes. Connection failures made while building gather in _connected and are
 * logged from the constructor.
 */
#include "TrayIcon.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMenu>
#include <QRegularExpression>

#include "Common.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "OstrelMovie.h"

using VantorGlobals::SyncState::SyncProcessState;
using VantorLib::Logger;

namespace VantorLayout {

namespace {

const QString kApplicationIcon = QStringLiteral(":/resources/img/corvane.png");
const QString kBusyAnimation = QStringLiteral(":/resources/img/state_syncon_32.png");
const QString kSyncText = QStringLiteral("app_menu_sync");

// How the tray shows one state. A state with its own image (or the busy
// animation) makes the sync action open that state's page instead of
// starting a sync.
struct StateLook {
    QString imagePrefix;  // empty: the application icon
    QString tooltipId;
    QString syncTextId;
    // True only for SyncOn and FwUpdateOnGoing, the states where the busy animation runs.
    bool animated = false;
};

StateLook lookOf(SyncProcessState state)
{
    using namespace VantorGlobals::SyncState;
    const QString busyTooltip = QStringLiteral("app_menu_state_syncon");
    const QString busyText = QStringLiteral("progress_syncongoingheader");
    switch (state) {
    case Loading:
        // Loading shows the busy texts over the plain application icon without animation, so the
        // sync entry still starts a sync.
        return {QString(), busyTooltip, busyText};
    case SyncOn:
    case FwUpdateOnGoing:
        // Animated states also get an image prefix, so choosing the sync entry opens the state
        // page rather than starting a second sync.
        return {QStringLiteral(":/resources/img/state_syncon_"), busyTooltip, busyText, true};
    case TCFound:
        return {QString(), QStringLiteral("app_menu_state_tcfound"), kSyncText};
    case SyncDone:
    case FwUpdateDone:
        return {QStringLiteral(":/resources/img/state_syncok_"), QStringLiteral("app_menu_state_syncdone"), kSyncText};
    case SyncError:
    case FwUpdateError:
        return {QStringLiteral(":/resources/img/state_syncerror_"), QStringLiteral("app_menu_state_syncerror"),
                kSyncText};
    case SyncInfo:
        return {QStringLiteral(":/resources/img/state_syncinfo_"), QStringLiteral("app_menu_state_info"), kSyncText};
    default:
        // Any state not named above gets the plain icon, the idle tooltip and an entry that starts
        // a sync.
        return {QString(), QStringLiteral("app_menu_state_idle"), kSyncText};
    }
}

}  // namespace

TrayIcon::TrayIcon(VantorGlobals::TranslationList i18n, QWidget* parent)
    : QSystemTrayIcon(parent), _parentWidget(parent)
{
    createActions();
    createMenus();
    // connect runs before the && with _connected, so every connection is tried even after an
    // earlier one failed.
    _connected = connect(this, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
                         SLOT(SLOT_iconActivated(QSystemTrayIcon::ActivationReason))) &&
                 _connected;
    createAnimation();
    if (!_connected)
        Logger::write(QStringLiteral(" ERROR: Could not make all tray menu connections: some menu entries do nothing."));
    // SLOT_setTexts dereferences the menus and actions, so it must run after createActions and
    // createMenus.
    SLOT_setTexts(std::move(i18n));
    setIconState(_state);
    setVisible(true);
}

TrayIcon::~TrayIcon()
{
    // Deleting the movie is fine even when it has a parent, since a deleted QObject leaves its
    // parent's child list.
    delete _movie;
    // Without a parent widget nothing else would delete the menus.
    if (!_parentWidget) {
        delete _helpMenu;
        delete _trayMenu;
    }
}

void TrayIcon::createActions()
{
    _syncAction = newAction(QStringLiteral("Sync"), SIGNAL(SIGNAL_synchronize()), this);
    _settingsAction = newAction(QStringLiteral("Settings"), SIGNAL(SIGNAL_showSettings()), this);
    _showLogAction = newAction(QStringLiteral("Show Log"), SLOT(SLOT_showLog()), this);
    _helpAction = newAction(QStringLiteral("Help"), SLOT(SLOT_showHelp()), this);
    _aboutAction = newAction(QStringLiteral("About"), SIGNAL(SIGNAL_showAboutDialog()), this);
    _quitAction = newAction(QStringLiteral("Quit"), SLOT(quit()), QCoreApplication::instance());
}

QAction* TrayIcon::newAction(const QString& text, const char* receiverMember, QObject* receiver)
{
    auto* action = new QAction(text, this);
    // receiver is tested first, so a null receiver (no application instance for Quit) counts as a
    // failed connection without connect being called.
    _connected = receiver && connect(action, SIGNAL(triggered()), receiver, receiverMember) && _connected;
    return action;
}

void TrayIcon::createMenus()
{
    // A QMenu's parent must be a widget, so the menus take the parent widget, not the tray icon.
    // With no parent widget, the destructor owns them.
    _trayMenu = new QMenu(_parentWidget);
    _helpMenu = new QMenu(QStringLiteral("Help"), _parentWidget);
    _trayMenu->addAction(_syncAction);
    _trayMenu->addAction(_settingsAction);
    _trayMenu->addMenu(_helpMenu);
    _helpMenu->addAction(_helpAction);
    _helpMenu->addAction(_showLogAction);
    _helpMenu->addAction(_aboutAction);
    _trayMenu->addSeparator();
    _trayMenu->addAction(_quitAction);
    setContextMenu(_trayMenu);
}

void TrayIcon::createAnimation()
{
    _movie = new OstrelMovie(kBusyAnimation, _parentWidget);
    _connected = connect(_movie, SIGNAL(SIGNAL_frameChanged(int)), this, SLOT(SLOT_changeFrame(int))) && _connected;
}

QString TrayIcon::text(const QString& id)
{
    return VantorLib::Common::getText(_texts, id);
}

void TrayIcon::SLOT_setTexts(VantorGlobals::TranslationList i18nObject)
{
    _texts = std::move(i18nObject);
    _helpMenu->setTitle(text(QStringLiteral("app_menu_help")));
    _settingsAction->setText(text(QStringLiteral("app_menu_settings")));
    _helpAction->setText(text(QStringLiteral("app_menu_support")));
    _aboutAction->setText(text(QStringLiteral("about_header")));
    _showLogAction->setText(text(QStringLiteral("app_menu_showlog")));
    _quitAction->setText(text(QStringLiteral("app_menu_quit")));
    // The sync entry reads "sync" except while a sync runs.
    const StateLook look = lookOf(_state);
    setToolTip(text(look.tooltipId));
    _syncAction->setText(text(look.syncTextId));
}

void TrayIcon::setIconState(SyncProcessState state)
{
    // The animation stops first and restarts only for an animated look, so changing state never
    // leaves an old animation running.
    _movie->SLOT_stopAnimation();
    _state = state;
    // Every earlier receiver is removed, including the one from createActions, so at most one
    // target remains after the connect below.
    disconnect(_syncAction, SIGNAL(triggered()), nullptr, nullptr);
    const StateLook look = lookOf(state);
    const bool showsState = !look.imagePrefix.isEmpty();
    const bool connected = showsState ? connect(_syncAction, SIGNAL(triggered()), this, SLOT(SLOT_showState()))
                                      : connect(_syncAction, SIGNAL(triggered()), this, SIGNAL(SIGNAL_synchronize()));
    if (!connected)
        Logger::write(QStringLiteral(" ERROR: Could not connect the tray's sync entry: choosing it does nothing."));
    if (look.animated)
        _movie->SLOT_startAnimation();
    // Applying the texts again updates the tooltip and the sync entry's text for the new state.
    SLOT_setTexts(_texts);
    // Example: SyncDone gives the state_syncok_ prefix plus "32.png". For an animated state,
    // SLOT_changeFrame replaces this still image once frames arrive.
    setIcon(QIcon(showsState ? look.imagePrefix + QStringLiteral("32.png") : kApplicationIcon));
}

void TrayIcon::SLOT_iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Double and middle clicks act like the sync entry, whatever its target is now. Other
    // activations do nothing here.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::MiddleClick)
        _syncAction->activate(QAction::Trigger);
}

void TrayIcon::SLOT_showState()
{
    emit SIGNAL_showState(_state);
}

QUrl TrayIcon::helpAddress(const QString& text)
{
    // The pattern is static so it is compiled once. It accepts any scheme followed by "://".
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    // Empty text stays an empty URL rather than becoming a bare https prefix.
    if (text.isEmpty() || withScheme.match(text).hasMatch())
        return QUrl(text);
    // A text with no scheme is taken as host and path, and https is put in front.
    return QUrl(QStringLiteral("https://") + text);
}

void TrayIcon::SLOT_showHelp()
{
    // The help address is read straight from the translation list under APPHELPURL, not through
    // text().
    const QUrl address = helpAddress(_texts.value(QStringLiteral("APPHELPURL")));
    if (!QDesktopServices::openUrl(address))
        Logger::write(QStringLiteral("Unable to open help address: ") + LoggedAddress::of(address));
}

void TrayIcon::SLOT_showLog()
{
    Logger* logger = Logger::instance();
    // Without a logger or a current file, the path is empty and only the failure is logged.
    const QString file = logger ? logger->getCurrentFile() : QString();
    if (file.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        Logger::write(QStringLiteral("Unable to open log file: ") + file);
}

void TrayIcon::SLOT_changeFrame(int)
{
    // Each frame replaces the whole icon. The index is unused because the movie gives its current
    // pixmap.
    setIcon(QIcon(_movie->currentPixmap()));
}

}  // namespace VantorLayout
