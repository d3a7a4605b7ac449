#pragma once
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWidget>

#include "VantorGlobals.h"

class OstrelMovie;
class QAction;

namespace VantorLayout {

// The application's icon in the system tray, its only permanent interface.
// Icon and tooltip show the sync state last reported (setIconState); while
// a sync or firmware update runs, the icon plays the busy animation. Its
// menu: Sync (or, in a state with its own image, the state's page), Settings,
// Help > Help / Show Log / About, Quit. A double or middle click on the icon
// does what Sync does.
//
// The actions are children of the tray icon; the menus and the animation
// belong to the parent widget (the application controller), and the
// animation is deleted with the tray icon. GUI thread only.
class TrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    TrayIcon(VantorGlobals::TranslationList i18n, QWidget* parent);
    ~TrayIcon() override;

    // Shows state: icon, animation, tooltip, and what the sync action does.
    void setIconState(VantorGlobals::SyncState::SyncProcessState state);
    VantorGlobals::SyncState::SyncProcessState iconState() const { return _state; }

    QAction* syncAction() const { return _syncAction; }
    QAction* settingsAction() const { return _settingsAction; }
    QAction* helpAction() const { return _helpAction; }
    QAction* showLogAction() const { return _showLogAction; }
    QAction* aboutAction() const { return _aboutAction; }
    QAction* quitAction() const { return _quitAction; }
    QMenu* helpMenu() const { return _helpMenu; }
    const OstrelMovie* busyAnimation() const { return _movie; }

    // The help text of the translations as an address: "https://" is put
    // in front of an address given without a scheme.
    static QUrl helpAddress(const QString& text);

signals:
    void SIGNAL_synchronize();
    void SIGNAL_showSettings();
    void SIGNAL_showAboutDialog();
    void SIGNAL_showState(VantorGlobals::SyncState::SyncProcessState syncState);

public slots:
    void SLOT_setTexts(VantorGlobals::TranslationList i18nObject);
    void SLOT_iconActivated(QSystemTrayIcon::ActivationReason reason);

private slots:
    void SLOT_showState();
    void SLOT_showHelp();
    void SLOT_showLog();
    void SLOT_changeFrame(int);

private:
    void createActions();
    void createMenus();
    void createAnimation();
    QAction* newAction(const QString& text, const char* receiverMember, QObject* receiver);
    QString text(const QString& id);

    QWidget* _parentWidget;
    QPointer<QMenu> _trayMenu;
    QPointer<QMenu> _helpMenu;
    QAction* _syncAction = nullptr;
    QAction* _settingsAction = nullptr;
    QAction* _helpAction = nullptr;
    QAction* _aboutAction = nullptr;
    QAction* _quitAction = nullptr;
    QAction* _showLogAction = nullptr;
    VantorGlobals::TranslationList _texts;
    VantorGlobals::SyncState::SyncProcessState _state = VantorGlobals::SyncState::Idle;
    OstrelMovie* _movie = nullptr;
    bool _connected = true;
};

}  // namespace VantorLayout
