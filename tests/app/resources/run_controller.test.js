"use strict";
// The sync page controller and the start page in jsdom: the error dialog,
// where pages go, the end of a sync, the device name, the device list, the
// help button, the Enter key and the translations.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { syncPage } = require("./sync_fixture");
const { english } = require("./common_fixture");
const { RESOURCES } = require("../../support/pages/page_harness");

const EN = english();

// A page whose device check has run (a device with status OK: the sync started).
async function startedPage(t, options = {}) {
  const page = await syncPage(t, options);
  await page.waitForCall("SLOT_showDialog");
  return page;
}

test("the error dialog logs the failure, reports SyncError, shows the parser's text and buttons and ends the device's sync mode", async (t) => {
  const page = await startedPage(t);
  const main = page.main();
  main.syncOngoing = true;
  main.postFWsyncOnGoing = true;
  page.Common = page.window.App.Common;
  page.Common.parseRemoteReply(503);
  main.errorCase({ status: 503, statusText: "Service Unavailable" }, "error", { responseText: "busy" });

  assert.ok(page.lines.includes("-D ErrorCase: error, [object Object]"));
  assert.ok(page.lines.includes("-D response: busy"));
  assert.ok(page.lines.includes("-D jqXHR: 503, Service Unavailable"));
  assert.deepStrictEqual([main.syncOngoing, main.postFWsyncOnGoing, main.errorShown], [false, false, true]);
  assert.strictEqual(page.states().pop(), 6);
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync").pop(), [false]);
  assert.strictEqual(page.textId("index_header"), "error_header");
  assert.strictEqual(page.textId("pageInstrText"), "error_message_503");
  assert.strictEqual(page.shownButtons(), "button_syncagain,button_close");
  assert.ok(page.$._data(page.window.document.getElementById("pbSynchronize"), "events").click, "the sync button works again");

  // Without chosen text the dialog says so.
  page.window.errorDlgValues.text_id = "";
  main.errorCase();
  assert.strictEqual(page.text("pageInstrText"), "No error message found. ");
  assert.deepStrictEqual(page.errors, []);
});

test("in the offline dialog the native text ids and buttons are shown; none gives the fixed text, several one below the other", async (t) => {
  const cases = [
    [[], "No error message found. "],
    [["error_message_504", "error_message_305"], EN.error_message_504.slice(0, 20)],
  ];
  for (const [ids, expected] of cases) {
    const page = await syncPage(t, {
      offline: {
        SLOT_contentTextIds: ids, SLOT_dialogButtons: "errorDlgValues.buttons.close=1;",
        SLOT_executeScript: "App.syncMain.errorCase();",
      },
    });
    await page.waitForCall("SLOT_stopSync");
    assert.ok(page.text("pageInstrText").startsWith(expected), page.text("pageInstrText"));
    if (ids.length === 2) {
      assert.deepStrictEqual(Array.from(page.element("pageInstrText").find("[textid]"), (e) => e.getAttribute("textid")), ids);
    }
    assert.strictEqual(page.shownButtons(), "button_close");
    assert.deepStrictEqual(page.requestsTo("/sync/"), [], "no phase script in the offline dialog");
  }
});

test("showDialog puts a login page into the login panel, the network settings into the settings panel, other pages into the content area, and fetches an address", async (t) => {
  const page = await startedPage(t, { routes: { "/ui/fragment.html": { type: "text/html", body: "<p id=\"fetched\">x</p>" } } });
  const main = page.main();
  const cases = [
    ["<div id=\"login_header\">Sign in</div>", "pageLogin"],
    ["<div id=\"networksettings_header\">Network</div>", "pageSettings"],
    ["<p id=\"plain\">content</p>", "pageContent"],
  ];
  for (const [html, panel] of cases) {
    main.showDialog(html);
    assert.ok(page.element(panel).html().includes(html), panel);
  }
  // The login page's name at its very start does not count as containing it.
  main.showDialog("login_header<p id=\"first\">x</p>");
  assert.strictEqual(page.element("pageContent").find("#first").length, 1);

  const shown = page.bridge.callsOf("SLOT_showDialog").length;
  main.showDialog("");
  main.showDialog(undefined);
  assert.strictEqual(page.bridge.callsOf("SLOT_showDialog").length, shown, "nothing to show, nothing done");

  main.showDialog(page.server.base + "/ui/fragment.html");
  await page.waitFor(() => page.element("pageContent").find("#fetched").length === 1, "the fetched page");
});

test("syncReady reports the overall state, shows the summary and opens the diary only after an ordinary sync the user wants it after", async (t) => {
  const diary = "https://zemra.example/diary";
  const cases = [
    // [openwebaftersync, first-time use, argument, opened]
    ["true", false, undefined, true],
    ["true", false, false, true],
    ["true", false, "1", true],
    ["true", false, "yes", false],
    ["true", true, undefined, false],
    ["false", false, undefined, false],
  ];
  const page = await startedPage(t);
  const main = page.main();
  for (const [setting, firstTimeUse, argument, opened] of cases) {
    page.bridge.settings.openwebaftersync = setting;
    main.authenticateObj.firstTimeUse = firstTimeUse;
    main.syncOngoing = true;
    const before = page.bridge.callsOf("SLOT_openExternalLink").length;
    main.syncReady(argument);
    const links = page.bridge.callsOf("SLOT_openExternalLink").slice(before);
    assert.deepStrictEqual(links, opened ? [[diary]] : [], JSON.stringify([setting, firstTimeUse, argument]));
    assert.strictEqual(main.authenticateObj.firstTimeUse, false);
  }
  assert.strictEqual(main.syncOngoing, false);
  assert.strictEqual(page.states().pop(), 5);
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync").pop(), [true]);
  assert.strictEqual(page.textId("index_header"), "progress_synccompleted");
  assert.strictEqual(page.textId("progress_syncmessage"), "progress_charging");
  assert.ok(page.text("pageInstrText").includes(EN.progress_info_readytogo));
  assert.strictEqual(page.bridge.variables.username, "");
  assert.strictEqual(page.bridge.variables.password, "");
});

test("the device name rule names a white Velmora Tarn 2 Kelvo Tarn Glint when its sync starts; another colour keeps the model", async (t) => {
  for (const [colour, name] of [["White", "Kelvo Tarn Glint"], ["Black", "Kelvo Tarn 2"]]) {
    const page = await startedPage(t, {
      variables: { tcfullmodel: "Kelvo Tarn 2", tcdesign: "Velmora", tccolor: colour, tcmodel: "kelvotarn" },
    });
    assert.strictEqual(page.main().i18n.DEVICENAME, name);
    // A device record read later is taken up when the sync starts.
    page.bridge.variables.tcfullmodel = "Kelvo Z910";
    page.main().cvVersionCheckDone();
    assert.strictEqual(page.main().i18n.DEVICENAME, "Kelvo Z910");
  }
});

test("a window without a device shows the device list once the phases are present, and starts no sync", async (t) => {
  const page = await syncPage(t, { variables: { tcdeviceid: "" }, answers: { SLOT_isDeviceListDialog: true } });
  await page.waitForCall("SLOT_showDialog");
  assert.ok(page.element("pageContent").html().includes("wulist"));
  assert.deepStrictEqual(page.requestsTo("/ui/progress.html"), []);
  assert.deepStrictEqual(page.runs, []);
  // Only the device list's own Idle: no sync state of a sync.
  assert.deepStrictEqual(page.states(), [0]);
});

test("sync again asks the native side to restart in the offline dialog, starts the sync in the page otherwise, and notes a first-time use", async (t) => {
  const page = await startedPage(t);
  const main = page.main();
  main.authenticateObj.firstTimeUse = true;
  main.reSync();
  await page.waitForCall("SLOT_showDialog", 2);
  assert.strictEqual(main.firstTimeUseResync, true);
  assert.strictEqual(page.requestsTo("/ui/progress.html").length, 2);

  page.bridge.SLOT_isOfflineDialog = () => true;
  main.reSync();
  assert.strictEqual(page.bridge.callsOf("SLOT_resync").length, 1);
  assert.strictEqual(page.requestsTo("/ui/progress.html").length, 2);
});

test("the help button opens the help address, with https only where the translation gives no scheme", async (t) => {
  const cases = [
    ["support.kelvo.example/en/corvane", "https://support.kelvo.example/en/corvane"],
    ["http://support.kelvo.example/de/", "http://support.kelvo.example/de/"],
    ["https://support.kelvo.example/fi/", "https://support.kelvo.example/fi/"],
  ];
  const page = await startedPage(t);
  for (const [constant, address] of cases) {
    page.main().i18n.APPHELPURL = constant;
    page.element("globalhelp").click();
    assert.deepStrictEqual(page.bridge.callsOf("SLOT_openExternalLink").pop(), [address]);
  }
  assert.strictEqual(page.evaluate("helpAddress(App.syncMain.i18n.APPHELPURL)"), "https://support.kelvo.example/fi/");
  assert.strictEqual(EN.APPHELPURL.indexOf("://"), -1, "the English file gives host and path");
});

test("Enter presses the default button and goes no further; without one it does nothing", async (t) => {
  const page = await startedPage(t, { variables: { tcstatus: "GENERAL_ERROR" } });
  const { window } = page;
  const press = (keyCode) => {
    const event = new window.KeyboardEvent("keydown", { bubbles: true, cancelable: true, keyCode });
    window.document.body.dispatchEvent(event);
    return event.defaultPrevented;
  };
  let clicks = 0;
  page.element("button_yes").on("click", () => { clicks++; });
  assert.strictEqual(press(13), true);
  assert.strictEqual(clicks, 1, "the factory-reset prompt's yes is the default");
  assert.strictEqual(press(65), false, "other keys pass");

  page.window.App.Common.setDefaultActionButtonTo();
  assert.strictEqual(press(13), true);
  assert.strictEqual(clicks, 1);
});

test("a non-English translation read by the bridge from the application folder, with its byte-order mark, is used", async (t) => {
  const german = fs.readFileSync(path.join(RESOURCES, "tr", "translations_de.json"), "utf8");
  assert.strictEqual(german.charCodeAt(0), 0xfeff);
  const page = await syncPage(t, { settings: { language: "de" }, offline: true });
  await page.waitForCall("SLOT_showDialog");
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_readOfflineFile")[0], ["resources/tr/translations_de.json", "true"]);
  assert.strictEqual(page.main().i18n.LANG_CODE, "de");
  assert.strictEqual(page.text("button_synchronize"), JSON.parse(german.slice(1)).button_synchronize);
});

test("a translation that cannot be read shows the error header by its key and enables the sync button", async (t) => {
  const page = await syncPage(t, { settings: { language: "xx" } });
  await page.waitForCall("SLOT_stopSync");
  assert.deepStrictEqual(page.states(), [6]);
  assert.strictEqual(page.text("index_header"), "error_header");
  assert.deepStrictEqual(page.requestsTo("/sync/"), []);
  assert.ok(page.$._data(page.window.document.getElementById("pbSynchronize"), "events").click);
});

test("network-device events become page events on wspage; a bridge without those signals starts as well", async (t) => {
  const page = await startedPage(t);
  const seen = [];
  page.element("wspage").on("dorvikOnline dorvikOffline", (event) => seen.push(event.type));
  page.bridge.SIGNAL_announceDorvik.emit();
  page.bridge.SIGNAL_removedDorvik.emit();
  assert.deepStrictEqual(seen, ["dorvikOnline", "dorvikOffline"]);
  assert.ok(page.lines.includes("-D dorvikAppeared"));

  const without = await startedPage(t, { without: ["SIGNAL_announceDorvik", "SIGNAL_removedDorvik", "SIGNAL_installBonjour"] });
  assert.deepStrictEqual(without.errors, []);
  assert.deepStrictEqual(without.bridge.callsOf("SLOT_startSync"), [[]]);
});
