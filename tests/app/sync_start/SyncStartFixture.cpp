/*
 * Gathers the helpers that the sync start tests share. SetUp removes every device sync state left
 * in the settings. The appear, idle and disappear helpers have the fake provider raise its device
 * event on a thread of its own, then deliver the queued call on this thread, so the window's slots
 * have run before the helper returns. The remaining helpers read back the provider's user-data
 * requests, answer them, and wait on or fill a window's page.
 */
#include "SyncStartFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QSignalSpy>
#include <QWebFrame>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include "Common.h"
#include "SettingsStore.h"
#include "WebView.h"
#include "support/web/WindowWaits.h"
#include "support/hang_limit.hpp"

const QUrl SyncStartFixture::kOfflineStartPage(QStringLiteral("qrc:/resources/ui/index.html"));

// No device's sync state is left from an earlier test of the program.
void SyncStartFixture::SetUp()
{
    SyncWindowTest::SetUp();
    VantorLib::Common::setSettingsValue(QStringLiteral("closeaftersync"), QStringLiteral("false"));
    VantorLib::Common::getSettingsValue(QStringLiteral("language"));  // the application names of the store
    // Flushes the store first so that the separate QSettings below sees what it has written.
    VantorLib::SettingsStore::instance().flush();
    QSettings settings;
    // Only keys made entirely of digits are device sync-state keys, such as kDeviceKey,
    // "12648430"; any other character keeps a key.
    const QRegularExpression deviceKey(QStringLiteral("^[0-9]+$"));
    for (const QString& key : settings.allKeys())
        if (deviceKey.match(key).hasMatch())
            settings.remove(key);
}

VantorLib::TCData SyncStartFixture::record(quint64 deviceId, const QString& type, const QString& model)
{
    return VantorLib::TCData(deviceId, QStringLiteral("Runner"), model, true, type, QStringLiteral("1.2.3"),
                             QStringLiteral("1.0.0"), QStringLiteral("4.2.17"), QStringLiteral("red"),
                             QStringLiteral("sport"), VantorLib::OK);
}

void SyncStartFixture::deliverQueued()
{
    // A null receiver flushes queued slot calls for every object, but leaves other posted events
    // such as timers waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void SyncStartFixture::deliverDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SyncStartFixture::appear(const VantorLib::TCData& data)
{
    provider()->appearFromThread(data);
    // The provider's signal crosses threads and is queued, so without this flush the window would
    // not have heard the event yet.
    deliverQueued();
}

void SyncStartFixture::idle(const VantorLib::TCData& data)
{
    provider()->idleFromThread(data);
    deliverQueued();
}

void SyncStartFixture::disappear(const VantorLib::TCData& data)
{
    provider()->disappearFromThread(data);
    deliverQueued();
}

QList<quint64> SyncStartFixture::userDataRequests() const
{
    QList<quint64> ids;
    // Keeps the order in which the requests arrived, duplicates included; the first argument
    // carries the device record.
    for (const FakeConnectionProvider::Request& request : provider()->requests())
        if (request.slot == QLatin1String("SLOT_getCurrentUserData"))
            ids.append(request.arguments.value(0).value<VantorLib::TCData>().deviceId());
    return ids;
}

void SyncStartFixture::answerUserData(const VantorLib::TCData& data, const QString& userPath, quint32 userId,
                                      quint64 masterId)
{
    emit provider()->SIGNAL_currentUserDataReceived(data, userPath, userId, masterId,
                                                     VantorLib::CPStateFlags(VantorLib::OK));
}

bool SyncStartFixture::waitForPage(DataSynchronizer* window, const QUrl& url, const std::function<void()>& start)
{
    QWebView* view = window->pageBridge()->webView();
    QSignalSpy started(view, SIGNAL(loadStarted()));
    QDeadlineTimer deadline(test_limits::kHangLimitMs);
    start();
    // Compares the requested URL rather than the loaded one, because the load may never finish.
    auto requested = [view, &url] { return view->page()->mainFrame()->requestedUrl() == url; };
    while (!requested() && !deadline.hasExpired())
        started.wait(int(std::max<qint64>(1, deadline.remainingTime())));
    return requested();
}

bool SyncStartFixture::giveContent(DataSynchronizer* window)
{
    // The directory and counter are static, so they are shared by every test in the process, and
    // each call writes a new file: page1.html, then page2.html.
    static QTemporaryDir dir;
    static int pages = 0;
    const QUrl page =
        writePage(dir.filePath(QStringLiteral("page%1.html").arg(++pages)), "<html><body>A sync page</body></html>");
    return loadAndWait(window->pageBridge()->webView(), page);
}

QString SyncStartFixture::variable(DataSynchronizer* window, const QString& name)
{
    return window->pageBridge()->SLOT_getVariable(name);
}

bool SyncStartFixture::awaitDevice(JsObject* bridge, const QString& deviceIdHex)
{
    bridge->SLOT_dontAutosyncDevice(deviceIdHex);
    // Reads the value back, so a bridge that keeps no waiting device gives false.
    return bridge->SLOT_dontAutosyncDevice() == deviceIdHex;
}
