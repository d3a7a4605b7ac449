#pragma once
#include <QSystemTrayIcon>
#include <QWidget>

#include "VantorGlobals.h"

namespace VantorLayout {

// The application's icon in the system tray: the interface the application
// controller uses (its four requests, the shown state, the texts). Menus,
// state images and the busy animation come with the tray's own work; until
// then it shows the application icon. GUI thread only.
class TrayIcon : public QSystemTrayIcon {
    Q_OBJECT
public:
    TrayIcon(VantorGlobals::TranslationList i18n, QWidget* parent);

    void setIconState(VantorGlobals::SyncState::SyncProcessState state);
    VantorGlobals::SyncState::SyncProcessState iconState() const { return _state; }

signals:
    void SIGNAL_synchronize();
    void SIGNAL_showSettings();
    void SIGNAL_showAboutDialog();
    void SIGNAL_showState(VantorGlobals::SyncState::SyncProcessState syncState);

public slots:
    void SLOT_setTexts(VantorGlobals::TranslationList i18nObject);

private:
    VantorGlobals::TranslationList _texts;
    VantorGlobals::SyncState::SyncProcessState _state = VantorGlobals::SyncState::Idle;
};

}  // namespace VantorLayout
