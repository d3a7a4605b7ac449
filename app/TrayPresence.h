#pragma once
#include <QObject>

// Whether the desktop shows tray icons, followed while Corvane runs: at a
// login the panel that holds the tray may start after Corvane, and a panel
// can end or restart. On X the platform tells when the tray's owner comes or
// goes (the same news on which Qt docks the icon), so nothing is polled;
// where it gives no such news, what the desktop had at the start stands.
//
// Made and used on the GUI thread, once the application object exists.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    explicit TrayPresence(QObject* parent = nullptr);

    bool present() const { return _present; }

signals:
    // The tray came (true) or went (false).
    void SIGNAL_changed(bool present);

private slots:
    void SLOT_trayOwnerChanged();

private:
    // Nothing where the platform gives no news of the tray (offscreen); a
    // connection that fails is logged.
    void followTrayOwner();

    bool _present;
};
