#pragma once
#include <QByteArray>
#include <QObject>

// Whether the desktop shows tray icons, followed while Corvane runs: at a
// login the panel that holds the tray may start after Corvane, or end while
// Corvane starts, and a panel can end or restart later. On X the platform
// tells when the tray's owner comes or goes (the same news on which Qt docks
// the icon), so nothing is polled; where it gives no such news, what the
// desktop had at the start stands.
//
// The answer is taken once the news is followed, so that no change between
// the question and the following is lost; it is the one answer Corvane
// goes by (what the window's close does, the titles, the log).
//
// Made and used on the GUI thread, once the application object exists.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    // xDisplay: the X display that Qt opened where the command line named
    // it; empty for DISPLAY's.
    explicit TrayPresence(const QByteArray& xDisplay, QObject* parent = nullptr);

    bool present() const { return _present; }

signals:
    // The tray came (true) or went (false).
    void SIGNAL_changed(bool present);

private slots:
    void SLOT_trayOwnerChanged();

private:
    // False where the platform gives no news of the tray (offscreen); a
    // connection that fails is logged.
    bool followTrayOwner();
    // Qt's answer, once Qt watches the tray it found, and that tray still
    // stands.
    bool askDesktop() const;
    bool trayStands() const;

    const QByteArray _xDisplay;
    bool _following = false;
    bool _present = false;
};
