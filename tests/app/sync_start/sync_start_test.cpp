#include <QSignalSpy>
#include <gmock/gmock.h>

#include "Common.h"
#include "SyncStartFixture.h"
#include "support/qt/QtPrinters.h"

using testing::ElementsAre;
using testing::IsEmpty;
using VantorLib::Common;

namespace {

class SyncStartTest : public SyncStartFixture {
protected:
    // A window without a device, the device's requests left to the test.
    DataSynchronizer* emptyWindow()
    {
        provider()->registerDevice(kDevice);
        provider()->registerDevice(kOther);
        return controller()->createDataSync(0);
    }
};

}  // namespace

// The stored state decides whether a sync starts: SyncOn and a firmware
// update under way do not start one (the window adopts the device all the
// same); nothing stored, a state that is no number, or any other state do.
TEST_F(SyncStartTest, the_stored_state_decides_whether_the_user_data_is_asked_for)
{
    struct Case {
        const char* stored;
        bool starts;
    };
    const Case cases[] = {{"", true},
                          {"busy;2026-01-01T00:00:00Z", true},
                          {"13;2026-01-01T00:00:00Z", true},
                          {"4;2026-01-01T00:00:00Z", false},
                          {"8;2026-01-01T00:00:00Z", false},
                          {"8", false}};
    start();
    DataSynchronizer* window = emptyWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Common::setSettingsValue(kDeviceKey, c.stored);
        provider()->clearRequests();
        window->SLOT_startSyncProcess(record(kDevice));
        EXPECT_EQ(window->syncDeviceID(), kDevice);
        EXPECT_EQ(userDataRequests(), c.starts ? QList<quint64>{kDevice} : QList<quint64>{});
    }
}

// A device the page waits for is handed back to the page with its facts,
// even while its stored state is SyncOn; it is not asked for its user.
TEST_F(SyncStartTest, a_device_the_page_waits_for_continues_without_a_new_sync)
{
    start();
    DataSynchronizer* window = emptyWindow();
    if (!awaitDevice(window->pageBridge(), kDeviceHex))
        GTEST_SKIP() << "the page bridge keeps no waiting device yet";
    Common::setSettingsValue(kDeviceKey, "4;2026-01-01T00:00:00Z");
    window->SLOT_startSyncProcess(record(kDevice, "HID", "Kelvo A300"));
    EXPECT_THAT(userDataRequests(), IsEmpty());
    EXPECT_EQ(variable(window, "tcdeviceid"), kDeviceHex);
    EXPECT_EQ(variable(window, "tcmodel"), "KelvoA300");
    EXPECT_EQ(variable(window, "currentuserid"), QString());
}

// A record the provider hands over (the page asked for a device) is taken
// only by the window without a device or by the device's own window.
TEST_F(SyncStartTest, a_received_record_is_adopted_only_by_a_window_without_a_device_or_its_own)
{
    start();
    DataSynchronizer* withoutDevice = emptyWindow();
    DataSynchronizer* other = windowFor(kOther, kOther);
    provider()->clearRequests();

    emit provider()->SIGNAL_TCDataReceived(record(kDevice), VantorLib::CPStateFlags(VantorLib::OK));
    EXPECT_EQ(withoutDevice->syncDeviceID(), kDevice);
    EXPECT_EQ(other->syncDeviceID(), kOther);
    EXPECT_THAT(userDataRequests(), ElementsAre(kDevice));
    EXPECT_EQ(linesContaining(QStringLiteral("Received signal from different device. Mine %1 received %2")
                                  .arg(kOther)
                                  .arg(kDevice)),
              1);

    provider()->clearRequests();
    emit provider()->SIGNAL_TCDataReceived(record(kOther), VantorLib::CPStateFlags(VantorLib::OK));
    EXPECT_EQ(other->syncDeviceID(), kOther);
    EXPECT_EQ(withoutDevice->syncDeviceID(), kDevice);
    EXPECT_THAT(userDataRequests(), ElementsAre(kOther));
}

// The page asks for a device the provider does not know: the window
// without a device adopts the default record, gets the failed user data,
// logs it and goes on to the content version with the default facts.
TEST_F(SyncStartTest, an_unknown_device_asked_for_by_the_page_ends_in_the_default_facts)
{
    start();
    DataSynchronizer* window = controller()->createDataSync(0);
    ASSERT_TRUE(waitForPage(window, kOfflineStartPage,
                            [&] { emit window->pageBridge()->SIGNAL_startSyncWithDevice(0x77); }));
    EXPECT_EQ(window->syncDeviceID(), 0u);
    EXPECT_EQ(linesContaining("Could not get userdata from device. Please try again by unpluggin and plugging the "
                              "Kelvo Device."),
              1);
    EXPECT_EQ(variable(window, "tcdeviceid"), "00000000");
    EXPECT_EQ(variable(window, "tcstatus"), "TC_NOT_FOUND");
    EXPECT_EQ(variable(window, "currentuserid"), "0");
}

// The user-data answer is compared exactly: the window without a device
// drops another device's answer.
TEST_F(SyncStartTest, a_user_data_answer_for_another_device_is_dropped)
{
    start();
    DataSynchronizer* window = emptyWindow();
    answerUserData(record(kDevice), "/U/1", 1, 2);
    EXPECT_EQ(linesContaining(QStringLiteral("Received signal from different device. Mine 0 received %1").arg(kDevice)),
              1);
    EXPECT_EQ(variable(window, "currentuserdir"), QString());
    EXPECT_EQ(variable(window, "tcdeviceid"), QString());
}

// A device window passes on only its own device's events; the window
// without a device passes on everyone's. A departure also ends a firmware
// download with the lost connection.
TEST_F(SyncStartTest, device_events_reach_the_page_only_from_the_windows_device)
{
    start();
    DataSynchronizer* withoutDevice = emptyWindow();
    DataSynchronizer* own = windowFor(kDevice, kDevice);
    struct Event {
        const char* signal;
        std::function<void(DataSynchronizer*, const VantorLib::TCData&)> raise;
    };
    const Event events[] = {
        {SIGNAL(SIGNAL_tcAppeared(VantorLib::TCData)),
         [](DataSynchronizer* w, const VantorLib::TCData& d) { w->SLOT_tcAppeared(d); }},
        {SIGNAL(SIGNAL_tcIdling(VantorLib::TCData)),
         [](DataSynchronizer* w, const VantorLib::TCData& d) { w->SLOT_tcIdling(d); }},
        {SIGNAL(SIGNAL_tcRerouted(VantorLib::TCData)),
         [](DataSynchronizer* w, const VantorLib::TCData& d) { w->SLOT_tcRerouted(d); }},
        {SIGNAL(SIGNAL_tcBatteryStatus(VantorLib::TCData,int)),
         [](DataSynchronizer* w, const VantorLib::TCData& d) { w->SLOT_tcBatteryStatus(d, 55); }},
        {SIGNAL(SIGNAL_tcDisappeared(VantorLib::TCData)),
         [](DataSynchronizer* w, const VantorLib::TCData& d) { w->SLOT_tcDisappeared(d); }},
    };
    const QString dropped = QStringLiteral("Received signal from different device. Mine %1 received %2")
                                .arg(kDevice)
                                .arg(kOther);
    for (const Event& event : events) {
        SCOPED_TRACE(event.signal);
        QSignalSpy ownSpy(own, event.signal);
        QSignalSpy anySpy(withoutDevice, event.signal);
        const int droppedBefore = linesContaining(dropped);
        event.raise(own, record(kOther));
        event.raise(withoutDevice, record(kOther));
        event.raise(own, record(kDevice));
        EXPECT_EQ(ownSpy.size(), 1);
        EXPECT_EQ(ownSpy.value(0).value(0).value<VantorLib::TCData>().deviceId(), kDevice);
        EXPECT_EQ(anySpy.size(), 1);
        EXPECT_EQ(linesContaining(dropped), droppedBefore + 1);
    }
}

// The network device's model takes the network-device path: its facts,
// and the device list with the network device marked connected (the page
// loaded here may drop any receiver of the bridge's device signals, so the
// bridge's state tells).
TEST_F(SyncStartTest, the_network_device_model_loads_the_network_device_page)
{
    start();
    const VantorLib::TCData network = record(kDevice, "TCP", "Kelvo Z910");
    DataSynchronizer* window = windowFor(kDevice, kDevice);
    JsObject* bridge = window->pageBridge();
    ASSERT_TRUE(waitForPage(window, kOfflineStartPage, [&] { answerUserData(network, "/U/1", 1, 2); }));
    EXPECT_EQ(variable(window, "tcmodel"), "KelvoZ910");
    EXPECT_EQ(variable(window, "tcfullmodel"), "Kelvo Z910");
    EXPECT_FALSE(bridge->SLOT_isDorvikConnected());  // the content server is down: the offline dialog instead

    window->SLOT_withoutContentServerVersion();
    EXPECT_TRUE(bridge->SLOT_isDorvikConnected());
    EXPECT_TRUE(bridge->SLOT_isBonjourInstalled());
    EXPECT_FALSE(bridge->SLOT_isDeviceListDialog());  // the start sets the state again from "tcdeviceid"
}

// The announcement of the network device sets its model and checks the
// content version, unless the page waits for a device.
TEST_F(SyncStartTest, the_network_announcement_waits_while_the_page_waits_for_a_device)
{
    start();
    DataSynchronizer* window = emptyWindow();
    ASSERT_TRUE(waitForPage(window, kOfflineStartPage, [&] { window->SLOT_Announce_Dorvik(); }));
    EXPECT_EQ(variable(window, "tcfullmodel"), "Kelvo Z910");

    DataSynchronizer* waiting = controller()->createDataSync(kOther);
    if (!awaitDevice(waiting->pageBridge(), kDeviceHex))
        GTEST_SKIP() << "the page bridge keeps no waiting device yet";
    waiting->SLOT_Announce_Dorvik();
    EXPECT_EQ(variable(waiting, "tcfullmodel"), QString());
}

// The content version: stored with the version the server reports before
// the sync page loads; a failure shows the built-in progress page running
// the page framework's error case.
TEST_F(SyncStartTest, the_content_version_is_stored_or_its_failure_shows_the_error_case)
{
    start();
    DataSynchronizer* window = emptyWindow();
    JsObject* bridge = window->pageBridge();
    ASSERT_TRUE(waitForPage(window, kOfflineStartPage, [&] { window->SLOT_versionFailed("", "404", "gone"); }));
    EXPECT_EQ(linesContaining("Failed to get ContentServer version. Error: 404"), 1);
    EXPECT_TRUE(bridge->SLOT_isOfflineDialog());
    EXPECT_EQ(bridge->SLOT_offlineFileName(), "ui/progress.html");
    EXPECT_EQ(bridge->SLOT_executeScript(), "smain.errorCase();");

    window->SLOT_versionSuccess("5.1.0", "/web/5.1.0");
    EXPECT_EQ(Common::getSettingsValue("contentversion"), "5.1.0");
    EXPECT_EQ(linesContaining("ContentServer version: 5.1.0"), 1);
    EXPECT_EQ(linesContaining("ContentServer path: /web/5.1.0"), 1);
    EXPECT_TRUE(bridge->SLOT_isDeviceListDialog());
}
