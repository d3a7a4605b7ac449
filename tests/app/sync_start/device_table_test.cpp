#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <gmock/gmock.h>

#include "Common.h"
#include "SyncStartFixture.h"
#include "TrayIcon.h"
#include "Viewer.h"
#include "WebView.h"
#include "support/qt/QtPrinters.h"
#include "support/web/WindowWaits.h"
#include "support/hang_limit.hpp"

using testing::ElementsAre;
using testing::IsEmpty;
using VantorLayout::WebView;
using VantorLib::Common;
using namespace VantorGlobals::SyncState;

namespace {

class DeviceTableTest : public SyncStartFixture {
protected:
    // Runs the event loop while trigger runs in it; the loop's exit code:
    // 0 when the application was told to quit, 7 when it was not.
    int exitCodeAround(const std::function<void()>& trigger)
    {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, trigger);
        QTimer::singleShot(0, &loop, [&loop] {
            if (loop.isRunning())
                loop.exit(7);
        });
        return loop.exec();
    }

    // Runs trigger in the application's own loop: only there does the
    // close of the last window end the application.
    static void runInTheApplicationsLoop(const std::function<void()>& trigger)
    {
        QTimer::singleShot(0, qApp, trigger);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    // After the application was told to quit, every event loop would end at
    // once: a short run of the application's own loop clears that.
    static void clearQuit() { runInTheApplicationsLoop([] {}); }

    // The window's page quits (its web view closed), as the page's close does.
    static void quitPage(DataSynchronizer* window) { emit window->pageBridge()->SIGNAL_quit(); }

    // Gives window a page that answers the quick dialog by taking the
    // button's id as its title, shows it, and opens the built-in quick
    // dialog over it with a yes-or-no prompt; false when it did not show.
    bool showPrompt(DataSynchronizer* window)
    {
        WebView* view = window->pageBridge()->webView();
        const QUrl page = writePage(_pages.filePath(QStringLiteral("quick%1.html").arg(++_pageCount)),
                                    "<html><body>A sync page<script>"
                                    "function quickClicked(id) { document.title = id; }</script></body></html>");
        if (!loadAndWait(view, page))
            return false;
        window->window()->SLOT_showDialog(view);
        QFile file(QStringLiteral(":/resources/ui/quickhelp.html"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString help = QString::fromUtf8(file.readAll()).replace("[TEXT]", "Reset the device?");
        window->window()->SLOT_showQuickDialog(OfflineDialog, PromptDialog, help,
                                               "App.Common.showButtons(\"yes\", \"no\"); changeLayout(0);");
        return window->window()->quickView() && waitUntilShown(window->window()->quickView());
    }

    // A press and a release of the left button on the quick dialog's Yes,
    // posted as the window system's are, then what queued calls after
    // them: the event loop runs until all of them are through.
    static void clickYes(WebView* quick, const std::function<void()>& queueAfterTheClick)
    {
        const QVariantList centre = quick->page()->mainFrame()->evaluateJavaScript(
            "var r = document.getElementById('button_yes').getBoundingClientRect();"
            "[Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]").toList();
        const QPointF at(centre.value(0).toInt(), centre.value(1).toInt());
        QCoreApplication::postEvent(quick, new QMouseEvent(QEvent::MouseButtonPress, at, Qt::LeftButton,
                                                           Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(quick, new QMouseEvent(QEvent::MouseButtonRelease, at, Qt::LeftButton,
                                                           Qt::NoButton, Qt::NoModifier));
        queueAfterTheClick();
        QEventLoop loop;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        QTimer::singleShot(test_limits::kHangLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Devices A and B appear and B goes: B's window is the window without a
    // device, with a prompt of the quick dialog open. Returns B's window.
    DataSynchronizer* promptWithoutADevice()
    {
        start();
        provider()->registerDevice(kDevice);
        provider()->registerDevice(kOther);
        appear(record(kDevice));
        appear(record(kOther));
        DataSynchronizer* window = controller()->syncWindows().value(kOther);
        disappear(record(kOther));
        if (!window || controller()->syncWindows().value(0) != window || !showPrompt(window))
            return nullptr;
        return window;
    }

private:
    QTemporaryDir _pages;
    int _pageCount = 0;
};

}  // namespace

// Only the five link types, written as they stand, with a model that is
// not the excluded one, get a window and a stored state; every arrival is
// logged.
TEST_F(DeviceTableTest, arrivals_pass_the_device_filter_by_link_type_and_model)
{
    struct Case {
        const char* type;
        const char* model;
        bool accepted;
    };
    const Case cases[] = {
        {"UMS", "Kelvo A300", true},  {"USB", "Kelvo A300", true},  {"HID", "Kelvo A300", true},
        {"TCP", "Kelvo A300", true},  {"CDC_ACM", "Kelvo A300", true}, {"BLE", "Kelvo A300", false},
        {"usb", "Kelvo A300", false}, {"", "Kelvo A300", false},    {"HID", "KELVO PRO", false},
        {"HID", "Kelvo Pro", false},  {"HID", "", false},           {"HID", "Kelvo Pro 2", true},
    };
    start();
    quint64 deviceId = 0x100;
    for (const Case& c : cases) {
        ++deviceId;
        SCOPED_TRACE(std::string(c.type) + " / " + c.model);
        provider()->registerDevice(deviceId);
        const VantorLib::TCData data = record(deviceId, c.type, c.model);
        appear(data);
        EXPECT_EQ(linesContaining(QStringLiteral("Device appeared. DeviceId: %1, name: Runner, model: %2, type: %3")
                                      .arg(data.deviceIdAsHexString(), c.model, c.type)),
                  1);
        EXPECT_EQ(controller()->syncWindows().contains(deviceId), c.accepted);
        EXPECT_EQ(stored(QString::number(deviceId)).startsWith(QStringLiteral("2;")), c.accepted);
        EXPECT_EQ(userDataRequests().contains(deviceId), c.accepted);
    }
}

// A second arrival of a known device makes no window, stores nothing and
// asks the device nothing.
TEST_F(DeviceTableTest, a_second_arrival_of_a_known_device_changes_nothing)
{
    start();
    provider()->registerDevice(kDevice);
    appear(record(kDevice));
    ASSERT_EQ(controller()->syncWindows().size(), 1);
    DataSynchronizer* window = controller()->syncWindows().value(kDevice);
    forget(kDeviceKey);
    provider()->clearRequests();

    appear(record(kDevice));
    EXPECT_EQ(controller()->syncWindows().size(), 1);
    EXPECT_EQ(controller()->syncWindows().value(kDevice), window);
    EXPECT_EQ(stored(kDeviceKey), QString());
    EXPECT_THAT(provider()->requests(), IsEmpty());
}

// An arriving device gets a window of its own that asks it for its user,
// fills the page's session variables from the answer, tells the page, and,
// with the content server down, shows the offline dialog of the built-in
// pages.
TEST_F(DeviceTableTest, an_arrival_opens_a_window_that_fills_the_session_and_shows_the_offline_dialog)
{
    start();
    provider()->registerDevice(kDevice);
    appear(record(kDevice, "HID", "Kelvo A 300"));
    DataSynchronizer* window = controller()->syncWindows().value(kDevice);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->syncDeviceID(), kDevice);
    EXPECT_THAT(userDataRequests(), ElementsAre(kDevice));

    QSignalSpy toPage(window->pageBridge(), SIGNAL(SIGNAL_tcAppeared(QString,QString,QString)));
    ASSERT_TRUE(waitForPage(window, kOfflineStartPage,
                            [&] { answerUserData(record(kDevice, "HID", "Kelvo A 300"), "/U/2", 2, 9876543210ull); }));
    const QList<QPair<QString, QString>> expected{
        {"currentuserdir", "/U/2"}, {"currentuserid", "2"},    {"currentmasterid", "9876543210"},
        {"tcmodel", "KelvoA300"},   {"tcfullmodel", "Kelvo A 300"}, {"tcdeviceid", kDeviceHex},
        {"tcbootloader", "1.2.3"},  {"tcfirmware", "4.2.17"},  {"tctype", "HID"},
        {"tccolor", "red"},         {"tcdesign", "sport"},     {"tcstatus", "OK"},
    };
    for (const auto& pair : expected)
        EXPECT_EQ(variable(window, pair.first), pair.second) << pair.first.toStdString();
    ASSERT_EQ(toPage.size(), 1);
    EXPECT_EQ(toPage.at(0), (QVariantList{QString::number(kDevice), kDeviceHex, "KelvoA300"}));
    EXPECT_EQ(linesContaining("Userdata get ok."), 1);

    JsObject* bridge = window->pageBridge();
    EXPECT_TRUE(bridge->SLOT_isOfflineDialog());
    EXPECT_EQ(bridge->SLOT_offlineFileName(), "ui/progress.html");
    EXPECT_FALSE(bridge->SLOT_contentTextIds().isEmpty());
}

// The window without a device is taken over by the next device when it can
// show its page; when it cannot, it is deleted and the device gets a new one.
TEST_F(DeviceTableTest, the_window_without_a_device_is_taken_over_only_when_it_can_show_itself)
{
    start();
    provider()->registerDevice(kDevice);
    provider()->registerDevice(kOther);
    DataSynchronizer* showing = controller()->createDataSync(0);
    ASSERT_TRUE(giveContent(showing));
    appear(record(kDevice));
    EXPECT_EQ(controller()->syncWindows().keys(), QList<quint64>{kDevice});
    EXPECT_EQ(controller()->syncWindows().value(kDevice), showing);
    EXPECT_EQ(showing->syncDeviceID(), kDevice);

    QPointer<DataSynchronizer> blank = controller()->createDataSync(0);  // no page
    appear(record(kOther));
    EXPECT_FALSE(controller()->syncWindows().values().contains(blank.data()));
    deliverDeletions();
    EXPECT_TRUE(blank.isNull());
    ASSERT_EQ(controller()->syncWindows().size(), 2);
    EXPECT_NE(controller()->syncWindows().value(kOther), nullptr);
    EXPECT_EQ(controller()->syncWindows().value(kOther)->syncDeviceID(), kOther);
}

// Without a tray host closing the last window quits the application. A
// wake-up that replaces a shown window whose page has not loaded is not
// such a close: the application keeps running while the new window checks
// the content version (it shows itself only then).
TEST_F(DeviceTableTest, a_shown_window_replaced_by_a_wake_up_does_not_end_the_application)
{
    start();
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QPointer<DataSynchronizer> loading = controller()->createDataSync(0);  // no page yet
    loading->window()->SLOT_showDialog(loading->pageBridge()->webView());
    ASSERT_TRUE(waitUntilShown(loading->pageBridge()->webView()));

    QSignalSpy lastClosed(qApp, SIGNAL(lastWindowClosed()));
    runInTheApplicationsLoop([this] {
        EXPECT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_singleAppMessage", Q_ARG(QString, "wakeup")));
        deliverDeletions();
    });
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    EXPECT_TRUE(loading.isNull());
    EXPECT_EQ(lastClosed.size(), 0);
    clearQuit();
    ASSERT_EQ(controller()->syncWindows().keys(), QList<quint64>{0});
    EXPECT_NE(controller()->syncWindows().value(0), loading.data());
}

// Re-keying overwrites the entry: when two devices go, the window of the
// second becomes the window without a device, and the first one's, filed
// there before, stays open, unfiled, until its page quits. Taking over the
// window without a device does the same to a window already filed under
// the device id.
TEST_F(DeviceTableTest, re_keying_overwrites_the_entry_and_the_window_filed_there_stays_open)
{
    start();
    QPointer<DataSynchronizer> first = windowFor(kDevice, kDevice);
    QPointer<DataSynchronizer> second = windowFor(kOther, kOther);
    disappear(record(kDevice));
    disappear(record(kOther));
    deliverDeletions();
    EXPECT_EQ(controller()->syncWindows().keys(), QList<quint64>{0});
    EXPECT_EQ(controller()->syncWindows().value(0), second);
    ASSERT_FALSE(first.isNull());

    exitCodeAround([&] { quitPage(first); });
    deliverDeletions();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(controller()->syncWindows().value(0), second);

    provider()->registerDevice(kDevice);
    QPointer<DataSynchronizer> earlier = controller()->createDataSync(kDevice);
    ASSERT_TRUE(giveContent(second));
    appear(record(kDevice));
    deliverDeletions();
    EXPECT_FALSE(earlier.isNull());
    EXPECT_EQ(controller()->syncWindows().keys(), QList<quint64>{kDevice});
    EXPECT_EQ(controller()->syncWindows().value(kDevice), second);
    EXPECT_EQ(controller()->findChildren<DataSynchronizer*>().size(), 2);
}

// The Yes of the quick dialog over the window without a device (B's, B
// gone) runs a turn of the event loop, which delivers A's departure queued
// behind the click: A's window takes over the entry of the window without a
// device, and the window whose dialog was clicked stays, with the answer.
TEST_F(DeviceTableTest, a_departure_delivered_during_a_quick_dialog_click_leaves_the_clicked_window)
{
    QPointer<DataSynchronizer> clicked = promptWithoutADevice();
    ASSERT_FALSE(clicked.isNull());
    QPointer<DataSynchronizer> departing = controller()->syncWindows().value(kDevice);
    QString answer;
    QObject::connect(clicked->pageBridge()->webView(), &QWebView::titleChanged,
                     [&answer](const QString& title) { answer = title; });

    clickYes(clicked->window()->quickView(), [&] { provider()->disappearFromThread(record(kDevice)); });
    EXPECT_EQ(answer, "button_yes");
    EXPECT_EQ(controller()->syncWindows().value(0), departing);
    deliverDeletions();
    EXPECT_FALSE(clicked.isNull());
    EXPECT_FALSE(clicked->window()->quickView()->isVisible());
}

// A window whose page quits during that turn goes, but only once the
// click's own event has returned.
TEST_F(DeviceTableTest, a_window_quitting_during_a_quick_dialog_click_goes_after_the_click)
{
    QPointer<DataSynchronizer> clicked = promptWithoutADevice();
    ASSERT_FALSE(clicked.isNull());
    QString answer;
    QObject::connect(clicked->pageBridge()->webView(), &QWebView::titleChanged,
                     [&answer](const QString& title) { answer = title; });

    clickYes(clicked->window()->quickView(), [&] {
        ASSERT_TRUE(QMetaObject::invokeMethod(clicked->pageBridge(), "SLOT_quit", Qt::QueuedConnection));
    });
    EXPECT_EQ(answer, "button_yes");
    EXPECT_FALSE(controller()->syncWindows().values().contains(clicked.data()));
    deliverDeletions();
    EXPECT_TRUE(clicked.isNull());
}

// A's window syncs when B comes and goes: a second start and the tray's
// Sync entry only show A's window again. It keeps its entry and its sync;
// the device is told when that sync ends, and A's stored state then lets a
// later announcement of A sync it again.
TEST_F(DeviceTableTest, re_keying_during_a_sync_leaves_the_syncing_window_and_its_device_alone)
{
    start();
    provider()->registerDevice(kDevice);
    provider()->registerDevice(kOther);
    appear(record(kDevice));
    QPointer<DataSynchronizer> syncing = controller()->syncWindows().value(kDevice);
    ASSERT_TRUE(giveContent(syncing));
    syncing->pageBridge()->SLOT_changeSyncState(SyncOn);
    ASSERT_TRUE(stored(kDeviceKey).startsWith("4;"));
    appear(record(kOther));
    DataSynchronizer* withoutDevice = controller()->syncWindows().value(kOther);
    ASSERT_TRUE(giveContent(withoutDevice));
    disappear(record(kOther));
    ASSERT_EQ(controller()->syncWindows().value(0), withoutDevice);
    provider()->clearRequests();

    QSignalSpy shown(syncing->pageBridge(), SIGNAL(SIGNAL_showDialog(VantorLayout::WebView*)));
    ASSERT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_singleAppMessage", Q_ARG(QString, "wakeup")));
    emit controller()->trayIcon()->SIGNAL_synchronize();
    deliverDeletions();
    ASSERT_FALSE(syncing.isNull());
    EXPECT_EQ(controller()->syncWindows().value(kDevice), syncing);
    EXPECT_EQ(controller()->syncWindows().value(0), withoutDevice);
    EXPECT_EQ(syncing->syncDeviceID(), kDevice);
    EXPECT_EQ(shown.size(), 2);
    EXPECT_THAT(provider()->requests(), IsEmpty()) << "the running sync is not started again";

    syncing->pageBridge()->SLOT_close();
    QList<QVariantList> stops;
    for (const FakeConnectionProvider::Request& request : provider()->requests())
        if (request.slot == QLatin1String("SLOT_stopSync"))
            stops.append(request.arguments);
    ASSERT_EQ(stops.size(), 1);
    EXPECT_EQ(stops[0].value(0).value<VantorLib::TCData>().deviceId(), kDevice);
    EXPECT_EQ(stops[0].value(1), QVariant(false));
    EXPECT_TRUE(stored(kDeviceKey).startsWith("5;"));

    withoutDevice->pageBridge()->SLOT_reannounceTCs();
    EXPECT_THAT(userDataRequests(), ElementsAre(kDevice));
    EXPECT_EQ(withoutDevice->syncDeviceID(), kDevice);
}

// The window without a device that syncs a device it adopted is not handed
// to another device that comes: that one gets a window of its own. While it
// syncs, a departing device's window keeps its own entry.
TEST_F(DeviceTableTest, a_syncing_window_without_a_device_is_not_handed_to_another_device)
{
    start();
    QPointer<DataSynchronizer> syncing = windowFor(0, kDevice);
    ASSERT_TRUE(giveContent(syncing));
    syncing->pageBridge()->SLOT_changeSyncState(SyncOn);
    provider()->registerDevice(kOther);
    provider()->clearRequests();

    appear(record(kOther));
    deliverDeletions();
    ASSERT_FALSE(syncing.isNull());
    EXPECT_EQ(controller()->syncWindows().value(0), syncing);
    EXPECT_EQ(syncing->syncDeviceID(), kDevice);
    DataSynchronizer* other = controller()->syncWindows().value(kOther);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, syncing);
    EXPECT_THAT(userDataRequests(), ElementsAre(kOther));

    disappear(record(kOther));
    EXPECT_EQ(controller()->syncWindows().value(0), syncing);
    EXPECT_EQ(controller()->syncWindows().value(kOther), other);
}

// A device that goes leaves its window as the window without a device,
// with the device's session variables emptied; it is known no more, and
// when it comes back it takes the window over again.
TEST_F(DeviceTableTest, a_disappearing_device_leaves_its_window_without_a_device_and_empty_variables)
{
    start();
    provider()->registerDevice(kDevice);
    appear(record(kDevice));
    DataSynchronizer* window = controller()->syncWindows().value(kDevice);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitForPage(window, kOfflineStartPage, [&] { answerUserData(record(kDevice), "/U/1", 1, 5); }));
    ASSERT_EQ(variable(window, "tcdeviceid"), kDeviceHex);
    ASSERT_TRUE(giveContent(window));
    const QString storedBefore = stored(kDeviceKey);

    QSignalSpy toPage(window->pageBridge(), SIGNAL(SIGNAL_tcDisappeared(QString,QString,QString)));
    disappear(record(kDevice));
    EXPECT_EQ(controller()->syncWindows().keys(), QList<quint64>{0});
    EXPECT_EQ(controller()->syncWindows().value(0), window);
    EXPECT_EQ(stored(kDeviceKey), storedBefore);  // Idle is never stored
    for (const char* name : {"currentuserdir", "currentuserid", "currentmasterid", "tcmodel", "tcfullmodel",
                             "tcdeviceid", "tcdbdeviceid", "tcbootloader", "tcfirmware", "tctype", "tccolor",
                             "tcdesign", "tcstatus"})
        EXPECT_EQ(variable(window, name), QString()) << name;
    ASSERT_EQ(toPage.size(), 1);
    EXPECT_EQ(toPage.at(0).at(1), kDeviceHex);

    provider()->clearRequests();
    appear(record(kDevice));
    EXPECT_EQ(controller()->syncWindows().keys(), QList<quint64>{kDevice});
    EXPECT_EQ(controller()->syncWindows().value(kDevice), window);
    EXPECT_THAT(userDataRequests(), ElementsAre(kDevice));
}

// The device-list page asks for the known devices: its window adopts the
// first one; a call that no window made is ignored.
TEST_F(DeviceTableTest, a_window_asking_for_devices_adopts_the_first_known_device)
{
    start();
    DataSynchronizer* window = controller()->createDataSync(0);
    window->pageBridge()->SLOT_reannounceTCs();  // nothing known yet
    EXPECT_THAT(userDataRequests(), IsEmpty());

    provider()->registerDevice(kDevice);
    ASSERT_TRUE(giveContent(window));
    appear(record(kDevice));
    ASSERT_EQ(controller()->syncWindows().value(kDevice), window);
    DataSynchronizer* other = controller()->createDataSync(0);
    provider()->clearRequests();

    other->pageBridge()->SLOT_reannounceTCs();
    EXPECT_EQ(other->syncDeviceID(), kDevice);
    EXPECT_THAT(userDataRequests(), ElementsAre(kDevice));

    provider()->clearRequests();
    ASSERT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_reannounceTCs"));
    EXPECT_THAT(provider()->requests(), IsEmpty());
}

// When a window's page quits, the window goes; with "closeaftersync" set
// to "true" the application ends as well.
TEST_F(DeviceTableTest, a_quitting_page_deletes_its_window_and_ends_the_application_after_sync_when_asked)
{
    start();
    for (const char* closeAfterSync : {"false", "true"}) {
        SCOPED_TRACE(closeAfterSync);
        Common::setSettingsValue("closeaftersync", closeAfterSync);
        QPointer<DataSynchronizer> window = windowFor(kDevice, kDevice);
        const int exitCode = exitCodeAround([&] { quitPage(window); });
        EXPECT_EQ(exitCode, QLatin1String(closeAfterSync) == "true" ? 0 : 7);
        EXPECT_FALSE(controller()->syncWindows().contains(kDevice));
        deliverDeletions();
        EXPECT_TRUE(window.isNull());
    }
    clearQuit();
}

// A window moved to key 0 by its device's departure still holds that
// device's id: when its page quits, that window goes, not the device's
// new window.
TEST_F(DeviceTableTest, a_quitting_window_moved_to_key_0_deletes_itself_not_the_devices_new_window)
{
    start();
    QPointer<DataSynchronizer> moved = windowFor(kDevice, kDevice);
    disappear(record(kDevice));
    ASSERT_EQ(controller()->syncWindows().value(0), moved);
    QPointer<DataSynchronizer> current = windowFor(kDevice, kDevice);

    exitCodeAround([&] { quitPage(moved); });
    deliverDeletions();
    EXPECT_TRUE(moved.isNull());
    EXPECT_FALSE(current.isNull());
    EXPECT_EQ(controller()->syncWindows().keys(), QList<quint64>{kDevice});
}

// Idling restarts a device only after a busy state, and never one on the
// serial link; the device table plays no part.
TEST_F(DeviceTableTest, idling_restarts_only_a_busy_device_on_a_restartable_link)
{
    struct Case {
        const char* storedState;
        const char* type;
        bool restarts;
    };
    const Case cases[] = {
        {"11;2026-01-01T00:00:00Z", "USB", true},      {"12;2026-01-01T00:00:00Z", "HID", true},
        {"13;2026-01-01T00:00:00Z", "TCP", true},      {"13;2026-01-01T00:00:00Z", "UMS", true},
        {"13;2026-01-01T00:00:00Z", "CDC_ACM", false}, {"2;2026-01-01T00:00:00Z", "USB", false},
        {"", "USB", false},                            {"13;2026-01-01T00:00:00Z", "BLE", false},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.storedState) + " / " + c.type);
        provider()->registerDevice(kDevice);
        provider()->clearRequests();
        Common::setSettingsValue(kDeviceKey, c.storedState);
        const QString line =
            QStringLiteral("Device idling. DeviceId: %1, name: Runner, type: %2").arg(kDeviceHex, c.type);
        const int linesBefore = linesContaining(line);
        idle(record(kDevice, c.type));
        EXPECT_EQ(linesContaining(line), linesBefore + 1);
        EXPECT_EQ(userDataRequests().contains(kDevice), c.restarts);
        EXPECT_EQ(stored(kDeviceKey) != c.storedState, c.restarts);
        if (c.restarts)
            EXPECT_TRUE(stored(kDeviceKey).startsWith("2;"));
        forget(kDeviceKey);
    }
}

// Settings and About open the settings panel at their tab: with no window
// in a new window without a device that shows the built-in device list,
// else in the first window's page.
TEST_F(DeviceTableTest, settings_open_in_a_new_device_list_window_or_in_the_first_window)
{
    start();
    ASSERT_TRUE(controller()->syncWindows().isEmpty());
    ASSERT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_showSettings"));
    ASSERT_EQ(controller()->syncWindows().keys(), QList<quint64>{0});
    DataSynchronizer* window = controller()->syncWindows().value(0);
    JsObject* bridge = window->pageBridge();
    EXPECT_TRUE(bridge->SLOT_isOfflineDialog());
    EXPECT_EQ(bridge->SLOT_offlineFileName(), "ui/devicelist.html");
    EXPECT_EQ(bridge->SLOT_executeScript(), "App.Common.showHideSettings(); showTabIndex(0);");

    QSignalSpy scripts(window, SIGNAL(SIGNAL_runScript(QString)));
    ASSERT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_showAboutDialog"));
    EXPECT_EQ(controller()->syncWindows().size(), 1);
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_EQ(scripts.at(0).at(0), "App.Common.showHideSettings(); showTabIndex(2);");
}

// A later start of the application asks for a window: without a device,
// the window without a device opens and checks the content version, which
// with the content server down shows the built-in offline dialog; asked
// again, that window shows itself again instead of a second one.
TEST_F(DeviceTableTest, a_wake_up_opens_the_window_without_a_device_once)
{
    start();
    ASSERT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_singleAppMessage", Q_ARG(QString, "wakeup")));
    ASSERT_EQ(controller()->syncWindows().keys(), QList<quint64>{0});
    DataSynchronizer* window = controller()->syncWindows().value(0);
    ASSERT_TRUE(waitForPage(window, kOfflineStartPage, [] { deliverQueued(); }));

    ASSERT_TRUE(giveContent(window));
    QSignalSpy shown(window->pageBridge(), SIGNAL(SIGNAL_showDialog(VantorLayout::WebView*)));
    ASSERT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_singleAppMessage", Q_ARG(QString, "wakeup")));
    EXPECT_EQ(controller()->syncWindows().keys(), QList<quint64>{0});
    EXPECT_EQ(controller()->syncWindows().value(0), window);
    EXPECT_EQ(shown.size(), 1);
}
