#include "TrayPresence.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "Logger.h"
#include "StatusNotifierHost.h"
#include "TraySelection.h"

namespace {

const QLatin1String kXPlatform("xcb");

// The X platform's native interface is a QObject whose class Qt declares in
// its private headers only; the object is taken as the QObject it derives
// from (its only base).
QObject* nativeInterface()
{
    return reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
}

// A round trip on Qt's own connection to the X server, which answers only
// after it has carried out every request Qt made before. Qt's own sync()
// would also run the events that wait, here in the middle of the start;
// asking for the pointer's position leaves them waiting.
void roundTripToDisplay()
{
    QCursor::pos();
}

}  // namespace

TrayPresence::TrayPresence(const QByteArray& xDisplay, QObject* parent) : QObject(parent), _xDisplay(xDisplay)
{
    _following = followTrayOwner();
    _present = askDesktop();
}

// The X platform signals each new owner of the tray's selection and the end
// of the owner's window that it watches.
bool TrayPresence::followTrayOwner()
{
    if (QGuiApplication::platformName() != kXPlatform || !nativeInterface())
        return false;
    if (connect(nativeInterface(), SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(SLOT_trayOwnerChanged())))
        return true;
    VantorLib::Logger::write(QStringLiteral(" ERROR: Corvane cannot follow the desktop's tray: a tray that comes "
                                            "or goes while it runs is noticed at its next start."));
    return false;
}

// Finding a tray window, Qt asks the X server to report its end, a request
// that it sends only with its next batch: a tray that ended before that
// reached the server is never reported, and Qt keeps it for good. The
// round trip sends it now, so that an end from here on is news; whether
// the tray ended before is then the X server's to tell.
bool TrayPresence::askDesktop() const
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!_following)
        return true;
    roundTripToDisplay();
    return trayStands();
}

// A notification-item tray, which Qt takes first where one is registered,
// stands without an X tray. Qt does not tell which X tray window it found,
// so any owner of the selection counts: one other than Qt's is a tray that
// came since, whose coming Qt hears of and reports as it does any tray that
// comes.
bool TrayPresence::trayStands() const
{
    if (StatusNotifierHost::registered())
        return true;
    const TraySelection::Owner owner = TraySelection::owner(_xDisplay);
    if (owner == TraySelection::Owner::Unknown)
        VantorLib::Logger::write(QStringLiteral(" ERROR: Corvane could not ask the X display whether the desktop's "
                                                "tray still stands, and takes it as standing."));
    return owner != TraySelection::Owner::None;
}

void TrayPresence::SLOT_trayOwnerChanged()
{
    const bool present = askDesktop();
    if (present == _present)
        return;
    _present = present;
    emit SIGNAL_changed(present);
}
