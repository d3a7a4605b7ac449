#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <cstdio>

// A desktop's StatusNotifierWatcher with a host registered: a tray of the
// notification-item kind, on the session bus that DBUS_SESSION_BUS_ADDRESS
// names. It prints "ready" once it has the watcher's name, and runs until
// it is ended.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
public:
    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredStatusNotifierItems() const { return _items; }

public slots:
    void RegisterStatusNotifierItem(const QString& item) { _items << item; }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    QStringList _items;
};

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    StatusNotifierWatcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "status_notifier_watcher.moc"
