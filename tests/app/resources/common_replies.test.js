"use strict";
// Reply parsing: the result flags of device operations and the statuses of
// web requests become success or failure plus the error dialog's values.
const test = require("node:test");
const assert = require("node:assert/strict");
const { commonPage } = require("./common_fixture");

// The buttons that errorDlgValues switches on, in their contract order.
function shownButtons(window) {
  const buttons = window.errorDlgValues.buttons;
  return Object.keys(buttons).filter((name) => buttons[name] === 1);
}

test("the error dialog values keep the button names native code writes", async () => {
  const page = await commonPage();
  assert.deepEqual(Object.keys(page.window.errorDlgValues.buttons),
    ["ok", "close", "cancel", "save", "savenclose", "networksettings", "syncagain", "signin", "yes", "no", "later", "update", "install"]);
  page.evaluate("errorDlgValues.buttons.close=1;errorDlgValues.buttons.syncagain=1;errorDlgValues.buttons.networksettings=1;");
  page.window.errorDlgValues.text_id = "error_message_305";
  page.Common.initErrorDlgButtonValues();
  assert.deepEqual(shownButtons(page.window), []);
  assert.equal(page.window.errorDlgValues.text_id, "error_message_305", "the text id stays");
});

test("device result flags: the first row whose flags stand as whole names decides", async () => {
  const page = await commonPage();
  const { Common, window, bridge } = page;
  const cases = [
    // flags, model, post-update run, result, text id, buttons
    ["OK", "", false, true, "", ["ok"]],
    ["OK, FILE_EXISTS", "", false, true, "", ["ok"]],
    ["DIRECTORY_EXISTS", "", false, true, "", ["ok"]],
    ["", "", false, false, "error_message_libgeneralerror", ["close", "syncagain"]],
    ["GENERAL_ERROR", "", false, false, "error_message_libgeneralerror", ["close", "syncagain"]],
    ["GET_CHALLENGE_TOKEN_FAILED", "", false, false, "error_message_libgeneralerror", ["close", "syncagain"]],
    ["TRY_OPERATION_AGAIN", "kelvoz910", false, false, "error_message_libgeneralerror", ["close", "syncagain"]],
    ["CANCELLED, TC_BUSY", "", false, false, "error_message_libcancel", ["close", "syncagain"]],
    ["TC_NOT_FOUND", "", false, false, "error_message_libtcnotfound", ["close", "syncagain"]],
    ["TC_CONNECT_FAILED", "", false, false, "error_message_libtcconnfail", ["close", "syncagain"]],
    ["TC_CONNECTION_LOST", "", false, false, "error_message_libtcconnlost", ["close", "syncagain"]],
    ["FILE_OR_DIR_NOT_FOUND, FILE_OPERATION_FAILED", "", false, false, "error_message_libfileopfail", ["close", "syncagain"]],
    ["FILE_OPERATION_FAILED, TC_BUSY", "", false, false, "error_message_libfileopfail", ["close", "syncagain"]],
    ["FILE_OPERATION_FAILED, DIRECTORY_EXISTS", "", false, false, "error_message_libfileopfail", ["close", "syncagain"]],
    ["TC_BUSY", "kelvoz910", true, false, "fwupdate_waitingrestart", ["close", "syncagain"]],
    ["TC_BUSY", "kelvoz910", false, false, "error_message_libtcconnbusy_2", ["close", "syncagain"]],
    ["SYSTEM_BUSY", "KelvoTarn", false, false, "error_message_libtcconnbusy_1", ["close", "syncagain"]],
    ["WAIT_FOR_IDLING", "divivuraz2", false, false, "error_message_libtcconnbusy_1", ["close", "syncagain"]],
    ["TC_BUSY", "", false, false, "error_message_libtcconnbusy_3", ["close", "syncagain"]],
    ["FACTORYRESET_FAILED, OK", "", false, false, "error_message_libfactoryresetfail", ["ok"]],
    ["NOT_OK", "", false, false, "error_message_libgeneralerror", ["close", "syncagain"]],
    [404, "", false, false, "error_message_libgeneralerror", ["close", "syncagain"]],
  ];
  for (const [flags, model, postUpdate, result, textId, buttons] of cases) {
    bridge.variables.tcmodel = model;
    page.App.syncMain.postFWsyncOnGoing = postUpdate;
    window.errorDlgValues.buttons.install = 1;
    assert.equal(Common.parseLocalReply(flags, true), result, String(flags));
    assert.equal(window.errorDlgValues.text_id, textId, String(flags));
    assert.deepEqual(shownButtons(window), buttons, String(flags));
  }
  // The snippet the bridge evaluates for every device result.
  assert.equal(page.evaluate("App.Common.parseLocalReply('OK',true)"), true);
  assert.equal(page.evaluate("App.Common.parseLocalReply('FILE_OPERATION_FAILED, TC_BUSY',false)"), false);
});

test("web statuses: accepted, or the message and buttons of their row", async () => {
  const page = await commonPage();
  const { Common, window } = page;
  const retry = ["close", "syncagain"];
  const cases = [
    // status, request, result, text id, buttons
    ["success", undefined, true, "", []],
    [200, undefined, true, "", []],
    ["201", undefined, true, "", []],
    [399, undefined, true, "", []],
    [305, undefined, false, "error_message_305", ["networksettings", "syncagain"]],
    [400, undefined, false, "error_message_400", retry],
    [401, undefined, false, "error_message_400", retry],
    [404, undefined, false, "error_message_400", retry],
    [405, undefined, false, "error_message_400", retry],
    [407, undefined, false, "error_message_407", retry],
    [402, undefined, false, "error_message_408", retry],
    [403, undefined, false, "error_message_408", retry],
    [406, undefined, false, "error_message_408", retry],
    [408, undefined, false, "error_message_408", retry],
    [409, undefined, false, "progress_info_syncproblems", retry],
    [410, undefined, false, "progress_info_syncproblems", retry],
    [500, undefined, false, "error_message_400", retry],
    [501, undefined, false, "error_message_400", retry],
    ["502", undefined, false, "error_nonetworkconnection", retry],
    [503, undefined, false, "error_message_503", retry],
    [504, undefined, false, "error_message_504", retry],
    [505, undefined, false, "progress_info_syncproblems", retry],
    [199, undefined, false, "progress_info_syncproblems", retry],
    ["timeout", { status: 0 }, false, "error_message_504", retry],
    ["error", { status: 404 }, false, "progress_info_syncproblems", retry],
    ["notmodified", undefined, false, "progress_info_syncproblems", retry],
    [0, undefined, false, "error_nonetworkconnection", retry],
    [0, { status: 503 }, false, "error_message_503", retry],
    ["0", { status: 200 }, true, "", []],
    [0, { status: 0 }, false, "error_nonetworkconnection", retry],
    [0, {}, false, "error_nonetworkconnection", retry],
  ];
  for (const [status, request, result, textId, buttons] of cases) {
    const label = JSON.stringify([status, request]);
    assert.equal(Common.parseRemoteReply(status, request), result, label);
    assert.equal(window.errorDlgValues.text_id, textId, label);
    assert.deepEqual(shownButtons(window), buttons, label);
  }
  assert.equal(page.evaluate("App.Common.parseRemoteReply(201)"), true);
});

test("success ratio tries the web and then the device parser", async () => {
  const page = await commonPage();
  const { Common, window } = page;
  assert.equal(Common.parseSuccessRatio("success"), true);
  assert.equal(Common.parseSuccessRatio("OK"), true);
  assert.deepEqual(shownButtons(window), ["ok"]);
  assert.equal(Common.parseSuccessRatio("204"), true);
  assert.equal(Common.parseSuccessRatio(404), false);
  assert.equal(window.errorDlgValues.text_id, "error_message_libgeneralerror");
});

test("busy flags give the state to report while the device is awaited", async () => {
  const page = await commonPage();
  page.evaluate("syncStates = {'SyncOn':'4','SystemBusy':'11','TCBusy':'12','WaitForIdling':'13'};");
  const cases = [
    ["SYSTEM_BUSY, TC_BUSY", "12"],
    ["SYSTEM_BUSY", "11"],
    ["FILE_OPERATION_FAILED, WAIT_FOR_IDLING", "13"],
    ["NOT_TC_BUSY", "4"],
    ["OK", "4"],
  ];
  for (const [flags, state] of cases) assert.equal(page.Common.VantorClientLibCPFlagToSyncState(flags), state, flags);
});
