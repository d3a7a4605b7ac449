"use strict";
// Dialogs: the button row and its default button, the footer's sync and
// settings buttons, the sliding panels, the more-information list, the
// first-time-use prompt and the quick dialog with its page.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { commonPage } = require("./common_fixture");
const { loadPage, runScript, RESOURCES } = require("../../support/pages/page_harness");

const QUICKHELP = fs.readFileSync(path.join(RESOURCES, "ui", "quickhelp.html"), "utf8");
const BUTTONS = ["ok", "yes", "update", "syncagain", "networksettings", "save", "saveandclose", "close",
  "cancel", "no", "later", "install"];

// The sync window as the start page and the progress page make it.
const SYNC_PAGE =
  "<div id=\"wspage\"><div id=\"mainpage\" style=\"height: 480px\">" +
  "<div id=\"pageContent\"><div class=\"pageInfoTextHolder\"><div id=\"instrImg\"></div>" +
  "<div id=\"pageInstrText\" style=\"display: none\"></div></div>" +
  "<div id=\"progress_container\" type=\"down\"><div id=\"progbord\" style=\"display: none; height: 30px\"></div></div>" +
  "<div id=\"buttons\" style=\"display: none\">" +
  BUTTONS.map((b) => `<div id="button_${b}" class="button" style="display: none"><span class="buttonText i18n">${b}</span></div>`).join("") +
  "</div></div>" +
  "<div id=\"pageSettings\" class=\"settings\" style=\"display: none; height: 0\"></div>" +
  "<div id=\"pageFooter\" style=\"height: 50px\">" +
  "<div id=\"pbSynchronize\" class=\"button\"><span id=\"button_synchronize\" class=\"buttonText i18n\">Sync</span></div>" +
  "<div id=\"pbSettings\" class=\"settings_off\" type=\"on\">" +
  "<span id=\"button_settings\" class=\"buttonText i18n\" style=\"display: none\">Save</span>" +
  "<span id=\"settings_button_img\" class=\"settingsButtonImg\"></span></div></div></div></div>";

function syncPage(options = {}) {
  return commonPage(Object.assign({ body: SYNC_PAGE }, options));
}

function shown(page) {
  return BUTTONS.filter((b) => page.visible("button_" + b));
}

function defaults(page) {
  return Array.from(page.$(".buttonDefaultAction"), (e) => e.id);
}

test("the button row shows the named buttons and picks the default button", async () => {
  const page = await syncPage();
  const cases = [
    // arguments (null: none), shown buttons, default button
    [["yes", "close"], ["yes", "close"], ["button_yes"]],
    [["close", "syncagain", "ok"], ["syncagain", "close"], ["button_syncagain"]],
    [["cancel", "install"], ["cancel", "install"], ["button_install"]],
    [["install", "later"], ["later", "install"], ["button_later"]],
    [["update", "yes"], ["yes", "update"], ["button_update"]],
    [["ok"], ["ok"], []],
    [["okay", "signin"], [], []],
  ];
  for (const [args, buttons, defaultButton] of cases) {
    page.Common.setDefaultActionButtonTo();
    page.Common.showButtons(...args);
    assert.deepEqual(shown(page), buttons, args.join(","));
    assert.deepEqual(defaults(page), defaultButton, args.join(","));
    assert.ok(page.visible("buttons") && !page.visible("progress_container"));
    assert.ok(!page.visible("button_settings") && !page.visible("button_synchronize"));
  }

  // Without arguments the row shows what the reply parser chose.
  page.Common.parseRemoteReply(305);
  page.Common.showButtons();
  assert.deepEqual(shown(page), ["syncagain", "networksettings"]);
  assert.deepEqual(defaults(page), ["button_syncagain"]);
  // ... or what a native button script chose.
  page.Common.initErrorDlgButtonValues();
  page.evaluate("errorDlgValues.buttons.close=1;errorDlgValues.buttons.networksettings=1;");
  page.Common.showButtons();
  assert.deepEqual(shown(page), ["networksettings", "close"]);

  let hidden = 0;
  page.window.hideButtons = () => { hidden++; };
  page.Common.showButtons("none");
  assert.equal(hidden, 1);
});

test("the buttons close the window, sync again once, or open the network settings", async () => {
  const page = await syncPage();
  const { Common, $, bridge, App } = page;
  const tabs = [];
  page.window.showTabIndex = (index) => tabs.push(index);

  Common.showButtons("ok", "close");
  Common.showButtons("ok", "close");
  $("#button_ok").click();
  $("#button_close").click();
  Common.showButtons("cancel");
  $("#button_cancel").click();
  assert.equal(bridge.callsOf("SLOT_close").length, 3, "each click closes once");

  // Showing the row again before the click leaves one pending sync.
  Common.showButtons("syncagain", "close");
  Common.showButtons("syncagain", "close");
  $("#button_syncagain").click();
  $("#button_syncagain").click();
  assert.equal(App.syncMain.reSyncCalls, 1);

  Common.showButtons("networksettings");
  $("#button_networksettings").click();
  assert.deepEqual(tabs, [1]);
  assert.equal($("#pbSettings").attr("type"), "off", "the settings panel opened");
});

test("the sync button starts one sync per click however often it was enabled", async () => {
  const page = await syncPage();
  const { Common, $, App } = page;
  Common.disableSyncButton();
  assert.ok($("#button_synchronize").hasClass("buttonDisabled"));
  Common.enableSyncButton();
  Common.enableSyncButton();
  Common.enableSyncButton();
  assert.ok(!$("#button_synchronize").hasClass("buttonDisabled"));
  assert.deepEqual(defaults(page), ["button_synchronize"]);
  $("#pbSynchronize").click();
  $("#pbSynchronize").click();
  assert.equal(App.syncMain.reSyncCalls, 1);
  Common.enableSyncButton();
  Common.disableSyncButton();
  $("#pbSynchronize").click();
  assert.equal(App.syncMain.reSyncCalls, 1);
  assert.deepEqual(defaults(page), []);
});

test("the settings button is enabled and disabled with its picture", async () => {
  const page = await syncPage();
  const { Common, $ } = page;
  Common.disableSettingsButton();
  assert.equal($("#pbSettings").attr("onclick"), undefined);
  assert.ok($("#button_settings").hasClass("buttonDisabled"));
  assert.equal($("#settings_button_img").attr("class"), "buttonDisabled settingsButtonImgDisabled");
  Common.enableSettingsButton();
  assert.equal($("#pbSettings").attr("onclick"), "App.Common.showHideSettings()");
  assert.ok(!$("#button_settings").hasClass("buttonDisabled"));
  assert.ok(!page.visible("button_settings"), "closed panel: the save label stays hidden");
  assert.equal($("#settings_button_img").attr("class"), "settingsButtonImg");
  $("#pbSettings").attr("type", "off");
  Common.enableSettingsButton();
  assert.ok(page.visible("button_settings") && $("#button_settings").hasClass("buttonDefaultAction"));
});

test("the native Settings snippet opens the panel on its tab and, when open, closes and saves it", async () => {
  const page = await syncPage({ bridgeOptions: { variables: { tcmodel: "kelvoz910" } } });
  const { $, evaluate } = page;
  page.Common.requestImage = (address, loaded) => loaded();
  evaluate("var calls = []; function loadAllSettings() { calls.push('load'); } function saveAllSettings() { calls.push('save'); }" +
    " function showTabIndex(i) { calls.push('tab ' + i); }");
  page.Common.enableSyncButton();

  evaluate("App.Common.showHideSettings(); showTabIndex(0);");
  assert.deepEqual(Array.from(page.window.calls), ["load", "tab 0"]);
  const panel = $("#pageSettings");
  assert.ok(page.visible("pageSettings"));
  assert.deepEqual([panel.css("top"), panel.css("height"), panel.css("z-index")], ["0px", "430px", "10"]);
  assert.equal($("#pbSettings").attr("type"), "off");
  assert.ok($("#pbSettings").hasClass("settings_on") && !$("#pbSettings").hasClass("settings_off"));
  assert.equal($("#pbSettings").attr("title"), "Save Corvane settings and close ");
  assert.ok(!page.visible("pbSynchronize") && page.visible("button_settings"));
  assert.deepEqual(defaults(page), ["button_settings"], "Enter saves the settings and starts no sync");

  evaluate("App.Common.showHideSettings(); showTabIndex(2);");
  assert.deepEqual(Array.from(page.window.calls), ["load", "tab 0", "save", "tab 2"]);
  assert.ok(!page.visible("pageSettings"));
  assert.deepEqual([panel.css("top"), panel.css("height"), panel.css("z-index")], ["430px", "0px", "0"]);
  assert.equal($("#pbSettings").attr("type"), "on");
  assert.equal($("#pbSettings").attr("title"), "Open Corvane settings");
  assert.ok(page.visible("pbSynchronize") && !page.visible("button_settings"));
});

test("the progress area and the instruction text slide and fade in turns", async () => {
  const page = await syncPage();
  const { Common, $ } = page;
  Common.chgProgressbar("up");
  assert.deepEqual([$("#progress_container").attr("type"), $("#progress_container").css("bottom")], ["up", "0px"]);
  assert.ok(page.visible("progbord"));
  Common.chgProgressbar("down");
  assert.deepEqual([$("#progress_container").attr("type"), $("#progress_container").css("bottom")], ["down", "-30px"]);
  assert.ok(!page.visible("progbord"));

  Common.showPageInstruction();
  assert.ok(page.visible("pageInstrText") && !page.visible("instrImg"));
  assert.equal($(".pageInfoTextHolder").css("vertical-align"), "middle");
  Common.hidePageInstruction();
  assert.ok(!page.visible("pageInstrText") && page.visible("instrImg"));
});

test("the more-information list gets one line per device path, shown as text", async () => {
  const { Common } = await commonPage();
  const line = "</br>- 2013-12-16 14:44 tsess";
  const cases = [
    [["", "/U/0/20131216/E/144418/TSESS.BPB", 3, 5], line],
    [["", "U/0/20131216/E/144418/TSESS.BPB", 3, 5], line],
    [[line, "/U/0/20131216/E/144418/TSESS.BPB", 3, 5], line],
    [["x", ""], "x"],
    [["", "/U/0/20131216/ACT/ASAMPL0.BPB", 3], "</br>- 2013-12-16 asampl0"],
    [["", "/U/0/S/PHYSDATA.BPB"], "</br>- physdata"],
    [["", "/U/0/20131216/E/144418/route.gz?x=1.5", 3, 5], "</br>- 2013-12-16 14:44 route"],
    [["", "/U/0/.hidden"], "</br>- .hidden"],
    [["", "/U/0/20131216/E/144418/TSESS.BPB", 3, -1], "</br>- 2013-12-16 tsess"],
    [["", "/U/0/<img src=x onerror=alert(1)>"], "</br>- &#60;img src=x onerror=alert(1)&#62;"],
  ];
  for (const [args, expected] of cases) assert.equal(Common.addToMoreInfo(...args), expected, args.join(" | "));
});

// A viewer window object for the quick dialog's page: records its calls and
// runs the pending script when the page reports ready, as the native one does.
function fakeViewer(options = {}) {
  const viewer = { calls: [], window: null };
  const record = (slot, answer) => (...args) => { viewer.calls.push([slot, ...args]); return answer; };
  viewer.SLOT_loadAppSetting = record("SLOT_loadAppSetting", options.language || "");
  viewer.SLOT_isOfflineDialog = record("SLOT_isOfflineDialog", !!options.offline);
  viewer.SLOT_clicked = record("SLOT_clicked");
  viewer.SLOT_close = record("SLOT_close");
  viewer.SLOT_copyToClipboard = record("SLOT_copyToClipboard");
  viewer.SLOT_quickDlgReady = (...args) => {
    viewer.calls.push(["SLOT_quickDlgReady", ...args]);
    if (options.script) runScript(viewer.window, options.script);
  };
  return viewer;
}

function openQuickPage(html, options) {
  const viewer = fakeViewer(options);
  return loadPage("ui/quickhelp.html", {
    html,
    bridge: viewer,
    beforeScripts: (window) => { viewer.window = window; },
  }).then((page) => Object.assign(page, { viewer }));
}

// The main page asking for a quick dialog: answers what it hands to the bridge.
async function quickDialogRequest(options, open) {
  const requests = [];
  const page = await commonPage({
    syncMain: options.syncMain,
    bridgeOptions: {
      variables: options.variables,
      answers: Object.assign({ SLOT_showQuickDialog: (...args) => { requests.push(args); } }, options.answers),
    },
  });
  page.evaluate("dialogTypes = {'PromptDialog':'0','QuickHelpDialog':'1'};");
  open(page);
  assert.equal(requests.length, 1, "one quick dialog was asked for");
  const [type, html, script] = requests[0];
  return { page, type, html, script };
}

// Endpoints that answer with the quick dialog's page and note the reads.
function pageEndpoints(reads) {
  const answer = (name) => (p, caller, success, failure, type) => {
    reads.push({ name, p, caller, failure, type });
    success(QUICKHELP, "success", {});
  };
  return { eOffline: { readOfflineFile: answer("eOffline") }, eContent: { read: answer("eContent") } };
}

test("the quick dialog's page gets its text, its button labels and the layout call", async () => {
  const { type, html, script, page } = await quickDialogRequest({}, (main) => {
    main.Common.showQuickDialog("1", "<!DOCTYPE html><html><head><script>window.__ran = true;</script></head>" +
      "<body><div class=\"content\">[TEXT]</div><p>[TEXT]</p><div id=\"button_ok\" class=\"button\"><span class=\"i18n\">Ok</span></div>" +
      "<div id=\"button_nothing\" class=\"button\"><span class=\"i18n\">Keep</span></div></body></html>",
    "<ul><li>a $& b</li></ul>", "App.Common.showButtons(\"ok\");");
  });
  assert.equal(type, 1);
  assert.equal(script, "App.Common.showButtons(\"ok\");changeLayout(1);");
  assert.match(html, /^<!DOCTYPE html>\n<html>/);
  assert.match(html, /<div class="content"><ul><li>a \$&amp; b<\/li><\/ul><\/div><p>\[TEXT\]<\/p>/);
  assert.match(html, /<div id="button_ok" class="button"><span class="i18n">OK<\/span><\/div>/);
  assert.match(html, /<span class="i18n">Keep<\/span>/, "a label without text stays");
  assert.equal(page.window.__ran, undefined, "the dialog's scripts do not run in the main page");
});

test("a prompt is read offline or from the content server and answers Yes and Cancel in its own page", async () => {
  for (const offline of [false, true]) {
    const reads = [];
    const { page, type, html, script } = await quickDialogRequest({
      answers: { SLOT_isOfflineDialog: offline },
      syncMain: pageEndpoints(reads),
    }, (main) => main.Common.loadQuickDialog(main.App.syncMain.eOffline, main.App.syncMain.eContent, "ui/quickhelp.html",
      main.window.dialogTypes.PromptDialog, "generalsettings_factoryreset_prompt", "App.Common.showButtons(\"yes\", \"cancel\");"));
    assert.equal(reads.length, 1);
    const read = reads[0];
    assert.deepEqual([read.name, read.p, read.type], [offline ? "eOffline" : "eContent", "ui/quickhelp.html", "text/html"]);
    assert.ok(read.caller === page.Common && read.failure === page.App.syncMain.errorCase);
    assert.equal(type, 0);
    assert.equal(script, "App.Common.showButtons(\"yes\", \"cancel\");changeLayout(0);");

    const quick = await openQuickPage(html, { script });
    const { $ } = quick;
    assert.deepEqual(quick.errors, []);
    assert.match($(".content").html(), /^Reset your Kelvo product to its factory settings\?<br>/);
    assert.deepEqual(["button_yes", "button_cancel"].map((id) => $("#" + id + " .i18n").text()), ["Yes", "Cancel"]);
    assert.deepEqual(Array.from($(".button"), (e) => e).filter((e) => e.style.display !== "none").map((e) => e.id),
      ["button_yes", "button_cancel"]);
    assert.ok($("#mainpage").hasClass("mainpage_prompt"));
    $("#button_yes").click();
    $("#button_cancel").click();
    assert.deepEqual(quick.viewer.calls.slice(-2), [["SLOT_clicked", "quickClicked(\"button_yes\")"], ["SLOT_close"]]);
  }
});

test("the first-time-use prompt shows the address as text and copies it exactly", async () => {
  const { es2015Error } = require("../../support/pages/es2015");
  const address = "https://zemra.example/ftu?t=a\"b'c</script><b>bold</b>\u2028\\end";
  const reads = [];
  const { type, html, script } = await quickDialogRequest({ variables: { ftu_url: address }, syncMain: pageEndpoints(reads) },
    (main) => main.Common.openFTUhelp());
  assert.equal(type, 0);
  assert.equal(es2015Error(script), "", "the script is valid for the dialog's engine");

  const quick = await openQuickPage(html, { script });
  const { $, window } = quick;
  assert.deepEqual(quick.errors, []);
  const paragraphs = $("#mainpage > p");
  assert.equal(paragraphs.length, 2);
  assert.match(paragraphs.eq(0).text(), /^If the internet browser doesn't open, copy this internet address/);
  assert.equal(paragraphs.eq(1).text(), address);
  assert.equal($("#mainpage b").length, 0);
  assert.equal(window.getComputedStyle($("#button_save")[0]).display, "inline-block");
  assert.equal($("#button_save .i18n").text(), "Copy");
  $("#button_save").click();
  $("#button_save").click();
  assert.deepEqual(quick.viewer.calls.filter((c) => c[0] === "SLOT_copyToClipboard"), [["SLOT_copyToClipboard", address]]);
});

test("the quick dialog's page reports ready, takes its fonts and changes its layout", async () => {
  for (const [language, sheet] of [["ja", "fonts_asia.css"], ["de", "fonts.css"]]) {
    const quick = await openQuickPage(undefined, { language });
    const { $, window, viewer } = quick;
    assert.deepEqual(quick.errors, []);
    assert.deepEqual(viewer.calls.map((c) => c[0]), ["SLOT_loadAppSetting", "SLOT_isOfflineDialog", "SLOT_quickDlgReady"]);
    assert.deepEqual(viewer.calls[0], ["SLOT_loadAppSetting", "language"]);
    assert.equal($("#cv_fonts").attr("href"), "../ui/css/" + sheet, language);
    assert.deepEqual([window.minW(), window.minH()], [300, 200]);

    assert.equal(window.changeLayout(0), true);
    const main = $("#mainpage");
    assert.ok(main.hasClass("mainpage_prompt") && !main.hasClass("mainpage_quickhelp"));
    assert.deepEqual([main[0].style.maxWidth, main[0].style.height], ["551px", "150px"]);
    window.changeLayout("1");
    assert.ok(main.hasClass("mainpage_quickhelp") && !main.hasClass("mainpage_prompt"));
    assert.deepEqual([main[0].style.maxWidth, main[0].style.textAlign], ["300px", "left"]);
    assert.ok(quick.lines.includes("-D Set dialog layout."));
  }
});
