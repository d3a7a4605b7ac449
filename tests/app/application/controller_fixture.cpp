/*
 * Fixture for controller tests. SetUp writes known settings straight into the user's QSettings.
 * start() restarts the logger, installs a log capture and builds a controller whose provider
 * factory records the fake provider and whether the controller was already published. TearDown
 * destroys the controller before dropping the capture and resetting the proxy settings. The
 * settings helpers flush SettingsStore before each direct QSettings access.
 */
#include "controller_fixture.h"

#include <QFile>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSettings>

#include "Common.h"
#include "Logger.h"
#include "SettingsStore.h"

void ControllerTest::SetUp()
{
    store("proxytype", "0");
    store("secondtimeuse", "1");
    forget("language");
    forget("app_name");
}

void ControllerTest::TearDown()
{
    // The controller is destroyed while the capture still exists, so its shutdown messages are
    // recorded.
    stop();
    _log.reset();
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
}

// Each controller is a start of the application: the log that the last
// one closed is made again.
VantorClientMain* ControllerTest::start()
{
    VantorLib::Logger::startAgain();
    _log.reset(new LogCapture);
    // The factory runs during the controller's construction, so getInstance() here shows whether
    // the instance was published before start-up finished.
    _controller.reset(new VantorClientMain(nullptr, [this](QObject* parent, const QString& offlineRoot) -> QObject* {
        _publishedDuringStart = VantorClientMain::getInstance() != nullptr;
        _provider = new FakeConnectionProvider(parent, offlineRoot);
        return _provider;
    }));
    return _controller.get();
}

QStringList ControllerTest::messagesStartingWith(const QString& prefix) const
{
    QStringList found;
    for (const QString& message : messages())
        if (message.startsWith(prefix))
            found.append(message);
    return found;
}

void ControllerTest::store(const QString& key, const QString& value)
{
    VantorLib::Common::getSettingsValue(QStringLiteral("language"));  // sets the application names
    // Flushing first lets the direct QSettings access below see what SettingsStore has written.
    VantorLib::SettingsStore::instance().flush();
    QSettings().setValue(key, value);
}

void ControllerTest::forget(const QString& key)
{
    VantorLib::Common::getSettingsValue(QStringLiteral("language"));
    VantorLib::SettingsStore::instance().flush();
    QSettings().remove(key);
}

bool ControllerTest::endsWithFooter(const QString& logFile)
{
    QFile file(logFile);
    // A missing or unreadable file counts as having no footer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // trimmed() drops the final newline, so the last element is the closing rule. It must be 82
    // '=' characters, preceded by the "Application closed at: " line, in at least three lines.
    const QStringList lines = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\n'));
    return lines.size() >= 3 && lines.at(lines.size() - 2).startsWith(QLatin1String("Application closed at: "))
        && lines.last() == QString(82, QLatin1Char('='));
}

QString ControllerTest::stored(const QString& key)
{
    VantorLib::Common::getSettingsValue(QStringLiteral("language"));
    VantorLib::SettingsStore::instance().flush();
    return QSettings().value(key).toString();
}
