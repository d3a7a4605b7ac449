/*
 * Sets up a controller fixture whose settings have no proxy and mark the first start as done.
 * start() creates the log capture before the controller, and TearDown destroys the controller
 * first, so the log covers the controller's whole life. The proxy globals are reset last.
 */
#include "SyncWindowTest.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSettings>

#include "Common.h"
#include "SettingsStore.h"
#include "DataSynchronizer.h"

using VantorLib::Common;

void SyncWindowTest::SetUp()
{
    Common::setSettingsValue(QStringLiteral("proxytype"), QStringLiteral("0"));
    Common::setSettingsValue(QStringLiteral("secondtimeuse"), QStringLiteral("1"));
}

void SyncWindowTest::TearDown()
{
    // The controller goes before the log capture, so its shutdown lines are still captured.
    _controller.reset();
    _log.reset();
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
}

VantorClientMain* SyncWindowTest::start()
{
    return start([this](QObject* parent, const QString& root) -> QObject* {
        // The fake is stored before it is returned, so provider() and windowFor can reach it.
        return _provider = new FakeConnectionProvider(parent, root);
    });
}

VantorClientMain* SyncWindowTest::start(const ConnectionProviderFactory& factory)
{
    _log.reset(new LogCapture);
    _controller.reset(new VantorClientMain(nullptr, factory));
    return _controller.get();
}

DataSynchronizer* SyncWindowTest::windowFor(quint64 key, quint64 deviceId)
{
    DataSynchronizer* window = _controller->createDataSync(key);
    // A missing window, or device 0, returns without starting a sync.
    if (!window || deviceId == 0)
        return window;
    // With a factory-made provider, _provider stays null and no device is registered.
    if (_provider)
        _provider->registerDevice(deviceId);  // its requests wait for the test
    window->SLOT_startSyncProcess(device(deviceId));
    return window;
}

VantorLib::TCData SyncWindowTest::device(quint64 deviceId)
{
    return VantorLib::TCData(deviceId, QStringLiteral("Kelvo Z910"), QStringLiteral("Kelvo Z910"), true,
                             QStringLiteral("HID"), QStringLiteral("1.0.0"), QStringLiteral("1.0.0"),
                             QStringLiteral("2.0.0"), QStringLiteral("black"), QStringLiteral("plain"),
                             VantorLib::OK);
}

QString SyncWindowTest::stored(const QString& key)
{
    Common::getSettingsValue(QStringLiteral("language"));  // the application names of the store
    // The flush writes pending values out before QSettings reads them; a missing key gives an
    // empty string.
    VantorLib::SettingsStore::instance().flush();
    return QSettings().value(key).toString();
}

void SyncWindowTest::forget(const QString& key)
{
    Common::getSettingsValue(QStringLiteral("language"));
    VantorLib::SettingsStore::instance().flush();
    QSettings().remove(key);
}
