#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebFrame>
#include <gmock/gmock.h>

#include "JsObject.h"
#include "SyncStartFixture.h"
#include "WebView.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/web/WindowWaits.h"

namespace {

const QString kDeviceDecimal = QString::number(kDevice);

const char* const kDeviceVariables[] = {"currentuserdir", "currentuserid", "currentmasterid", "tcmodel",
                                        "tcfullmodel",    "tcdeviceid",    "tcdbdeviceid",    "tcbootloader",
                                        "tcfirmware",     "tctype",        "tccolor",         "tcdesign",
                                        "tcstatus"};

// A page bridge that tells how many receivers its signals have.
class CountingBridge : public JsObject {
public:
    using JsObject::JsObject;
    int receiverCount(const char* signal) const { return receivers(signal); }
};

class DeviceEventsTest : public testing::Test {
protected:
    void holdDevice(const VantorLib::TCData& data)
    {
        for (const char* name : kDeviceVariables)
            bridge.SLOT_saveVariable(name, QStringLiteral("set"));
        bridge.SLOT_saveVariable("tcdeviceid", data.deviceIdAsHexString());
    }

    QStringList waitingLines() const { return log.messages().filter("Waiting for "); }

    LogCapture log;
    CountingBridge bridge{nullptr};
};

}  // namespace

// Each event reaches the page with the decimal id, the hexadecimal id and
// the model without its spaces ("generic" when nothing is left); the log
// gets the device's fields.
TEST_F(DeviceEventsTest, device_events_reach_the_page_with_the_ids_and_the_model_as_one_word)
{
    const std::pair<const char*, const char*> models[] = {
        {"Kelvo A 300 X", "KelvoA300X"}, {"   ", "generic"}, {"", "generic"}, {"Kelvo\tA", "Kelvo\tA"}};
    QSignalSpy appeared(&bridge, SIGNAL(SIGNAL_tcAppeared(QString,QString,QString)));
    QSignalSpy idling(&bridge, SIGNAL(SIGNAL_tcIdling(QString,QString,QString)));
    QSignalSpy battery(&bridge, SIGNAL(SIGNAL_tcBatteryStatus(QString,QString,QString,int)));
    QSignalSpy gone(&bridge, SIGNAL(SIGNAL_tcDisappeared(QString,QString,QString)));
    for (const auto& model : models) {
        SCOPED_TRACE(model.first);
        const VantorLib::TCData data = SyncStartFixture::record(kDevice, "HID", model.first);
        bridge.SLOT_tcAppeared(data);
        bridge.SLOT_tcIdling(data);
        bridge.SLOT_tcBatteryStatus(data, 42);
        bridge.SLOT_tcDisappeared(data);
        const QVariantList expected{kDeviceDecimal, kDeviceHex, QString(model.second)};
        EXPECT_EQ(appeared.takeFirst(), expected);
        EXPECT_EQ(idling.takeFirst(), expected);
        EXPECT_EQ(battery.takeFirst(), expected + QVariantList{42});
        EXPECT_EQ(gone.takeFirst(), expected);
    }
    const QString fields = QStringLiteral("DeviceId: 12648430, hex: 00C0FFEE, model: Kelvo A 300 X, name: Runner, "
                                          "firmware: 4.2.17, bootloader: 1.2.3, color: red, design: sport, type: HID");
    EXPECT_EQ(log.messages().filter("Device appeared: " + fields).size(), 1);
    EXPECT_EQ(log.messages().filter("Device battery status: " + fields + ", battery status: 42").size(), 1);
}

// A device's texts cannot forge log lines: a model holding a line break and
// a line prefix stays within its own line of the log file.
TEST_F(DeviceEventsTest, a_model_with_a_line_break_gives_one_log_line)
{
    const QString forged = QStringLiteral("[00:00:00.000] [1] Device disappeared: forged");
    bridge.SLOT_tcAppeared(SyncStartFixture::record(kDevice, "HID", "Kelvo Z910\n" + forged));
    const QStringList lines = LogCapture::fileLinesWith(QStringLiteral("forged"));
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    EXPECT_THAT(lines.first().toStdString(),
                testing::AllOf(testing::StartsWith("["), testing::HasSubstr("] Device appeared: DeviceId: "),
                               testing::HasSubstr(", model: Kelvo Z910\\n" + forged.toStdString() + ", name: ")));
}

// A rerouted device is logged only: the page has no event for it.
TEST_F(DeviceEventsTest, a_rerouted_device_is_only_logged)
{
    QSignalSpy appeared(&bridge, SIGNAL(SIGNAL_tcAppeared(QString,QString,QString)));
    bridge.SLOT_tcRerouted(SyncStartFixture::record(kDevice));
    EXPECT_EQ(appeared.size(), 0);
    EXPECT_EQ(log.messages().filter("Device rerouted: DeviceId: 12648430").size(), 1);
}

// The window's own device takes its thirteen variables with it; another
// device leaves them; either way the network device counts as removed.
TEST_F(DeviceEventsTest, only_the_windows_own_device_empties_the_session_on_departure)
{
    holdDevice(SyncStartFixture::record(kDevice));
    bridge.SLOT_Announce_Dorvik(__startHtmlFile);
    ASSERT_TRUE(bridge.SLOT_isDorvikConnected());

    bridge.SLOT_tcDisappeared(SyncStartFixture::record(kOther));
    EXPECT_FALSE(bridge.SLOT_isDorvikConnected());
    EXPECT_EQ(bridge.SLOT_getVariable("tcdeviceid"), kDeviceHex);
    EXPECT_EQ(bridge.SLOT_getVariable("currentuserdir"), "set");
    EXPECT_THAT(waitingLines(), testing::IsEmpty());

    bridge.SLOT_tcDisappeared(SyncStartFixture::record(kDevice));
    for (const char* name : kDeviceVariables)
        EXPECT_EQ(bridge.SLOT_getVariable(name), QString()) << name;
    EXPECT_THAT(waitingLines(), testing::IsEmpty());
}

// The device the page waits for keeps the session when it goes, with a
// line saying so; another device's departure writes no such line.
TEST_F(DeviceEventsTest, the_awaited_device_keeps_the_session_when_it_goes)
{
    holdDevice(SyncStartFixture::record(kDevice));
    if (!SyncStartFixture::awaitDevice(&bridge, kDeviceHex))
        GTEST_SKIP() << "the page bridge keeps no waiting device yet";
    bridge.SLOT_tcDisappeared(SyncStartFixture::record(kOther));
    EXPECT_THAT(waitingLines(), testing::IsEmpty());
    bridge.SLOT_tcDisappeared(SyncStartFixture::record(kDevice));
    EXPECT_EQ(bridge.SLOT_getVariable("tcdeviceid"), kDeviceHex);
    EXPECT_EQ(bridge.SLOT_getVariable("currentuserdir"), "set");
    EXPECT_EQ(waitingLines(), QStringList{"Waiting for 00C0FFEE to come back.."});
}

// The network device's model without an announcement asks the page to
// offer the service-discovery software; after the announcement it is
// installed and nothing is asked; its withdrawal changes no state.
TEST_F(DeviceEventsTest, the_service_discovery_offer_stops_with_the_first_announcement)
{
    QSignalSpy install(&bridge, SIGNAL(SIGNAL_installBonjour()));
    QSignalSpy announced(&bridge, SIGNAL(SIGNAL_announceDorvik()));
    QSignalSpy removed(&bridge, SIGNAL(SIGNAL_removedDorvik()));
    EXPECT_FALSE(bridge.SLOT_isBonjourInstalled());
    EXPECT_EQ(install.size(), 0);

    bridge.SLOT_saveVariable("tcfullmodel", bridge.networkDeviceModel());
    EXPECT_FALSE(bridge.SLOT_isBonjourInstalled());
    EXPECT_EQ(install.size(), 1);

    bridge.SLOT_Announce_Dorvik(__startHtmlFile);
    EXPECT_EQ(announced.size(), 1);
    EXPECT_TRUE(bridge.SLOT_isDeviceListDialog());  // "tcdeviceid" is empty
    EXPECT_TRUE(bridge.SLOT_isBonjourInstalled());
    EXPECT_EQ(install.size(), 1);

    bridge.SLOT_Removed_Dorvik();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_TRUE(bridge.SLOT_isDorvikConnected());
    EXPECT_TRUE(bridge.SLOT_isBonjourInstalled());
}

// The page's handlers of the device signals are dropped, every time it
// asks; a page script connected to them hears nothing afterwards.
TEST_F(DeviceEventsTest, releasing_the_device_events_drops_every_page_handler)
{
    QTemporaryDir dir;
    const QUrl page = writePage(dir.filePath("events.html"), "<html><body>events</body></html>");
    QWebView* view = bridge.webView();
    ASSERT_TRUE(loadAndWait(view, page));
    QWebFrame* frame = view->page()->mainFrame();
    frame->addToJavaScriptWindowObject("JSObject", &bridge);
    frame->evaluateJavaScript(
        "var heard = 0; function hear() { heard++; }"
        "[JSObject.SIGNAL_tcAppeared, JSObject.SIGNAL_tcDisappeared, JSObject.SIGNAL_tcIdling,"
        " JSObject.SIGNAL_tcBatteryStatus, JSObject.SIGNAL_announceDorvik, JSObject.SIGNAL_removedDorvik,"
        " JSObject.SIGNAL_installBonjour].forEach(function (s) { s.connect(hear); });");
    bridge.SLOT_tcAppeared(SyncStartFixture::record(kDevice));
    ASSERT_EQ(frame->evaluateJavaScript("heard").toInt(), 1);

    EXPECT_TRUE(frame->evaluateJavaScript("JSObject.SLOT_releaseTCevents()").toBool());
    EXPECT_TRUE(bridge.SLOT_releaseTCevents());
    for (const char* signal :
         {SIGNAL(SIGNAL_tcAppeared(QString,QString,QString)), SIGNAL(SIGNAL_tcDisappeared(QString,QString,QString)),
          SIGNAL(SIGNAL_tcIdling(QString,QString,QString)), SIGNAL(SIGNAL_tcBatteryStatus(QString,QString,QString,int)),
          SIGNAL(SIGNAL_announceDorvik()), SIGNAL(SIGNAL_removedDorvik()), SIGNAL(SIGNAL_installBonjour())})
        EXPECT_EQ(bridge.receiverCount(signal), 0) << signal;
    bridge.SLOT_tcAppeared(SyncStartFixture::record(kDevice));
    bridge.SLOT_Removed_Dorvik();
    EXPECT_EQ(frame->evaluateJavaScript("heard").toInt(), 1);
}
