#include "TrayPresence.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "Logger.h"

namespace {

const QLatin1String kXPlatform("xcb");

// The X platform's native interface is a QObject whose class Qt declares in
// its private headers only; the object is taken as the QObject it derives
// from (its only base).
QObject* nativeInterface()
{
    return reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
}

}  // namespace

TrayPresence::TrayPresence(QObject* parent)
    : QObject(parent), _present(QSystemTrayIcon::isSystemTrayAvailable())
{
    followTrayOwner();
}

// The X platform signals each new owner of the tray's selection and the end
// of the owner's window; asking for the tray above has made it watch them.
void TrayPresence::followTrayOwner()
{
    if (QGuiApplication::platformName() != kXPlatform || !nativeInterface())
        return;
    if (connect(nativeInterface(), SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(SLOT_trayOwnerChanged())))
        return;
    VantorLib::Logger::write(QStringLiteral(" ERROR: Corvane cannot follow the desktop's tray: a tray that comes "
                                            "or goes while it runs is noticed at its next start."));
}

void TrayPresence::SLOT_trayOwnerChanged()
{
    const bool present = QSystemTrayIcon::isSystemTrayAvailable();
    if (present == _present)
        return;
    _present = present;
    emit SIGNAL_changed(present);
}
