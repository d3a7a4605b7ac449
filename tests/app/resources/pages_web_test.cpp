#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

#include "SyncWindow.h"
#include "support/qt/QtPrinters.h"
#include "support/hang_limit.hpp"

// The device list page and the settings panel in the real web engine, in the
// start page from the content server stand-in, with the bridge double: what
// the page framework's test engine cannot show (duplicate element ids, the
// layout of the sliding panel, overloaded bridge slots, native snippets and
// a binary read of the language pack over the network).

namespace {

// Would set window.injected through onerror if the page put the model into markup instead of text.
const QString kMarkupModel = "<img src=x onerror=\"window.injected=1\">";
// Holds a double quote and an angle bracket, characters that the save path and the console check
// must both cope with.
const QString kPassword = "pa55\"w<rd";

class PagesWebTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_standins.start()) << _standins.error().toStdString();
        _window = std::make_unique<SyncWindow>(_standins);
        // Appended to the bridge's start script; jQuery.fx.off makes animations finish at once, so
        // heights and display values read right after a call are final.
        _window->bridge.startScript = SyncWindow::idlePhases() + "jQuery.fx.off = true;";
    }

    // Opens the window and waits for its content page and the settings panel.
    void open(const QString& contentPageCall)
    {
        ASSERT_TRUE(_window->open());
        // On failure, log() prints the page console to help diagnose the hang.
        ASSERT_TRUE(_window->waitForCall(contentPageCall)) << log();
        // The settings panel loads on its own; waiting for its message keeps tests from touching
        // it early.
        ASSERT_TRUE(_window->waitForConsole("-D Settings page load: success")) << log();
    }

    // A window without a device, which shows the device list.
    void openDeviceList(const QList<QStringList>& known)
    {
        SyncWindow& w = *_window;
        // Empty device variables make the page treat no device as connected, so it shows the list
        // instead.
        for (const char* key : {"tcdeviceid", "tcstatus", "currentuserdir", "tcmodel", "tcfullmodel"})
            w.bridge.variables.insert(key, QString());
        w.bridge.deviceListDialog = true;
        w.bridge.knownDevices = known;
        open("SLOT_reannounceTCs()");
        // Polls up to the hang limit until #wulist holds exactly one row per known device.
        ASSERT_TRUE(w.waitUntil([&] { return w.js("$('#wulist').children().length").toInt() == known.size(); }, test_limits::kHangLimitMs));
    }

    // Counts the click handlers jQuery bound on the first element matching selector, read through
    // $._data, and gives 0 when nothing matches or no click handler exists. The selector is pasted
    // into a single-quoted string, so it must not contain a single quote.
    int clickHandlers(const QString& selector)
    {
        return _window->js("(function (e) { var events = e ? $._data(e, 'events') : null;"
                           "  return events && events.click ? events.click.length : 0; })($('" + selector + "')[0])")
            .toInt();
    }

    // The page's console lines, joined, for use as failure messages.
    std::string log() { return _window->page.consoleLines().join("\n").toStdString(); }

    StandinProcess _standins;
    std::unique_ptr<SyncWindow> _window;
};

}  // namespace

TEST_F(PagesWebTest, device_rows_hold_the_model_as_text_and_the_footer_keeps_its_own_sync_button)
{
    SyncWindow& w = *_window;
    // Device 9's model is the markup string, to check that rows show it only as text.
    openDeviceList({{"42", "2A", "kelvoz910"}, {"9", "9", kMarkupModel}});
    EXPECT_EQ(w.bridge.states(), QList<int>({0}));
    EXPECT_EQ(w.page.scriptErrors(), QStringList());

    EXPECT_EQ(w.js("$('#wulist img').length").toInt(), 2);
    EXPECT_TRUE(w.js("window.injected === undefined").toBool());
    // text() joins the cells without separators, hence "DeviceId: 9Name: ".
    EXPECT_EQ(w.js("$('#c_9 .tc_info').text()").toString(), "DeviceId: 9Name: " + kMarkupModel);
    // The image name is the lowercased model, percent-encoded while keeping !'()*~, the same set
    // that encodeURIComponent leaves as is.
    EXPECT_EQ(w.js("$('#c_9 img').attr('src')").toString(),
              "../img/" + QUrl::toPercentEncoding(kMarkupModel.toLower(), "!'()*~") + ".png");

    // The rows' buttons bear the footer button's id and come first in the page.
    EXPECT_EQ(w.js("document.getElementById('pbSynchronize').tagName").toString(), "INPUT");
    // After enabling, the footer button and a row button each hold one click handler despite
    // sharing the id.
    w.js("App.Common.enableSyncButton();");
    EXPECT_EQ(clickHandlers("#pageFooter #pbSynchronize"), 1);
    EXPECT_EQ(clickHandlers("#c_42 input"), 1);
    // Sliding the settings panel up hides the footer button but must leave the row buttons
    // showing.
    w.js("App.Common.chgSettings('pageSettings', 'up');");
    EXPECT_EQ(w.js("$('#pageFooter #pbSynchronize').css('display')").toString(), "none");
    EXPECT_NE(w.js("$('#c_42 input').css('display')").toString(), "none");
    // The click must start sync with that row's id, 42, and change the sync state once.
    w.js("$('#c_42 input').click();");
    EXPECT_EQ(w.bridge.callsOf("SLOT_startSyncWithDevice"), QStringList({"SLOT_startSyncWithDevice(42)"}));
    EXPECT_EQ(w.bridge.callsOf("SLOT_changeSyncState"), QStringList({"SLOT_changeSyncState(0)"}));
}

TEST_F(PagesWebTest, native_settings_snippet_opens_the_panel_in_the_layout_and_closes_it_saving_through_the_bridge)
{
    SyncWindow& w = *_window;
    open("SLOT_showDialog(true)");
    // showTabIndex(0) selects the general tab, whose data block must then show.
    w.js("App.Common.showHideSettings(); showTabIndex(0);");
    EXPECT_EQ(w.js("$('#pbSettings').attr('type')").toString(), "off");
    EXPECT_EQ(w.js("$('#generaltabdata').css('display')").toString(), "block");
    // The open panel must fill the main page above the footer exactly.
    const int openHeight = w.js("$('#mainpage').height() - $('#pageFooter').height()").toInt();
    EXPECT_GT(openHeight, 0);
    EXPECT_EQ(w.js("$('#pageSettings').height()").toInt(), openHeight);

    w.js("document.getElementById('rbManualProxy').click();"
         "$('#txtProxy').val('proxy.example'); $('#txtProxyPort').val('3128');"
         "$('#txtProxyUser').val('me'); $('#txtProxyPass').val('" + QString(kPassword).replace('"', "\\\"") + "');");
    // Choosing the manual proxy must enable the password field.
    EXPECT_TRUE(w.js("$('#txtProxyPass').attr('disabled') === undefined").toBool());
    // Toggling again closes the panel, which saves the settings through the bridge; tab 2, the
    // about tab, is then shown.
    w.js("App.Common.showHideSettings(); showTabIndex(2);");
    EXPECT_EQ(w.js("$('#pbSettings').attr('type')").toString(), "on");
    EXPECT_EQ(w.js("$('#pageSettings').css('display')").toString(), "none");
    EXPECT_EQ(w.js("$('#abouttabdata').css('display')").toString(), "block");

    EXPECT_EQ(w.bridge.settings.value("proxytype"), "2");
    EXPECT_EQ(w.bridge.settings.value("proxyname"), "proxy.example");
    EXPECT_EQ(w.bridge.settings.value("proxypassword"), kPassword);
    EXPECT_EQ(w.bridge.callsOf("SLOT_setApplicationToStartAtLogin"),
              QStringList({"SLOT_setApplicationToStartAtLogin(false)"}));
    EXPECT_EQ(w.bridge.callsOf("SLOT_initConfigs").size(), 1);
    // The password must never appear in any console line.
    for (const QString& line : w.page.consoleLines())
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
    EXPECT_EQ(w.page.scriptErrors(), QStringList());
}

TEST_F(PagesWebTest, factory_reset_of_a_device_waits_for_it_and_restores_its_languages_from_the_download_base)
{
    SyncWindow& w = *_window;
    // Model and firmware make up the first, most specific path in the language pack lookup.
    w.bridge.variables.insert("tcmodel", "kelvovela");
    w.bridge.variables.insert("tcfirmware", "1.2.3");
    // A stored last-sync time for device 2A, which the reset must clear.
    w.bridge.settings.insert("2A_LastSync_Agps", "2013-05-07T06:38:22Z");
    open("SLOT_showDialog(true)");

    // As the quick dialog's yes makes the native side evaluate it.
    w.js("quickClicked(\"button_yes\")");
    // Called once without argument and once with 2A; as the next check shows, the no-argument form
    // returns the stored id.
    EXPECT_EQ(w.bridge.callsOf("SLOT_dontAutosyncDevice"),
              QStringList({"SLOT_dontAutosyncDevice()", "SLOT_dontAutosyncDevice(2A)"}));
    EXPECT_EQ(w.js("JSObject.SLOT_dontAutosyncDevice()").toString(), "2A");
    EXPECT_EQ(w.bridge.callsOf("SLOT_doFactoryReset"), QStringList({"SLOT_doFactoryReset(false)"}));
    EXPECT_EQ(w.textIdIn("pageInstrText"), "generalsettings_factoryreset_resetting");

    // Reports that the device is back after the reset, which starts the language restore.
    emit w.bridge.SIGNAL_continueWithDevice("2A", "OK");
    ASSERT_TRUE(w.waitForConsole("-D Lang file copy done")) << log();
    const QString base = _standins.value("content") + "/cdn/contentserver/";
    // All four paths are requested from most to least specific: model and firmware, model, sync
    // folder, then the base.
    EXPECT_EQ(w.bridge.callsOf("SLOT_readBinaryFromRemote"),
              QStringList({"SLOT_readBinaryFromRemote(" + base + "sync/kelvovela/1.2.3/langs.zip)",
                           "SLOT_readBinaryFromRemote(" + base + "sync/kelvovela/langs.zip)",
                           "SLOT_readBinaryFromRemote(" + base + "sync/langs.zip)",
                           "SLOT_readBinaryFromRemote(" + base + "langs.zip)"}));
    // "PK" is the zip signature, so the binary read over the network arrived intact.
    EXPECT_TRUE(w.bridge.nativeBuffer.startsWith("PK"));
    EXPECT_EQ(w.bridge.callsOf("SLOT_copyLangsToLocal"), QStringList({"SLOT_copyLangsToLocal(langs.zip)"}));
    EXPECT_EQ(w.bridge.callsOf("SLOT_deleteFwUpdFiles").size(), 1);
    EXPECT_EQ(w.bridge.callsOf("SLOT_stopSync"), QStringList({"SLOT_stopSync(true)"}));
    // The reset clears both the device's last-sync time and its no-autosync mark.
    EXPECT_EQ(w.bridge.settings.value("2A_LastSync_Agps"), "");
    EXPECT_EQ(w.js("JSObject.SLOT_dontAutosyncDevice()").toString(), "");
    EXPECT_EQ(w.textIdIn("pageInstrText"), "generalsettings_factoryreset_done2");
    EXPECT_EQ(w.textIdIn("index_header"), "sync_tcconnectedheader");
    EXPECT_EQ(w.page.scriptErrors(), QStringList());
}
