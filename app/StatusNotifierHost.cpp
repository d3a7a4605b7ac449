/*
 * Reads whether a notification-item tray is registered by asking the session bus for the watcher's
 * IsStatusNotifierHostRegistered property, through the standard Properties interface, with a
 * blocking call capped at kAnswerLimitMs.
 */
#include "StatusNotifierHost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const int kAnswerLimitMs = 1000;

}  // namespace

// The watcher's property, read without starting a watcher that the bus
// could activate.
bool StatusNotifierHost::registered()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    get.setAutoStartService(false);
    const QDBusMessage answer = QDBusConnection::sessionBus().call(get, QDBus::Block, kAnswerLimitMs);
    // An error reply or a timeout is not a ReplyMessage, so either gives false. The property
    // arrives wrapped in a variant, which is unwrapped before toBool.
    return answer.type() == QDBusMessage::ReplyMessage &&
        answer.arguments().value(0).value<QDBusVariant>().variant().toBool();
}
