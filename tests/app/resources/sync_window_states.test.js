"use strict";
// States of the sync window that a user acts on, in jsdom: the sync button
// while a sync runs and without a device, a phase that throws, the
// first-time-use link during a running sync, the one default button, the
// long poll behind the error dialog, the status line of the phases and a
// device that comes back while its row fades out.
const test = require("node:test");
const assert = require("node:assert");
const { syncPage } = require("./sync_fixture");
const { pagesWindow, NO_DEVICE } = require("./pages_fixture");

const POLL = "/service/login/sso/associateToApp";
const TIME = "/service/time/0";
const TIMES = { utc: "2013-05-07T06:38:22.273Z", local: "2013-05-07T06:38:22.273Z" };

function json(value, status = 200) {
  return { status, body: JSON.stringify(value) };
}

function syncButtonEnabled(page) {
  const handlers = page.$._data(page.window.document.getElementById("pbSynchronize"), "events");
  return !!(handlers && handlers.click) && !page.element("button_synchronize").hasClass("buttonDisabled");
}

function defaultButtons(page) {
  return Array.from(page.window.jQuery(".buttonDefaultAction"), (element) => element.id);
}

function pressEnter(page) {
  const event = new page.window.KeyboardEvent("keydown", { bubbles: true, cancelable: true, keyCode: 13 });
  page.window.document.body.dispatchEvent(event);
}

// The web service answers the poll with the user's address and the time; the device clock is set.
function loggingIn(pageOf, poll) {
  return {
    routes: {
      [POLL]: poll || (() => json({ baseUrl: pageOf().server.base + "/service/users/7/" })),
      [TIME]: json(TIMES),
    },
    answers: { SLOT_setTCTimes: () => setTimeout(() => pageOf().bridge.SIGNAL_tcTimesSet.emit("", "OK", ""), 0) },
  };
}

test("the sync button is off from the start of a sync to its end; a click meanwhile starts nothing", async (t) => {
  let page;
  let finish;
  page = await syncPage(t, {
    files: ["exercises"],
    phases: {
      Authenticate: (phase) => phase.window.App.syncMain.runSyncPhases(),
      Exercises: (phase) => { finish = () => phase.window.App.syncMain.syncPhaseReady(); },
    },
  });
  await page.waitFor(() => finish !== undefined, "the running phase");
  assert.ok(!syncButtonEnabled(page), "off during the automatic sync");
  page.element("pbSynchronize").click();
  pressEnter(page);
  assert.strictEqual(page.requestsTo("/ui/progress.html").length, 1);
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_startSync"), [[]]);

  finish();
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync"), [[true]]);
  assert.ok(syncButtonEnabled(page), "on again after the summary");
  assert.deepStrictEqual(defaultButtons(page), ["button_synchronize"]);
});

test("without a device the window asks for one, with the sync button off: never a lost connection", async (t) => {
  // The device list of a window without a device.
  const list = await pagesWindow(t, { deviceList: true });
  assert.ok(!syncButtonEnabled(list));
  assert.strictEqual(list.textId("index_header"), "devicelist_header");

  // A sync asked for (sync again) after the device went away.
  const page = await syncPage(t, { files: [], phases: { Authenticate: (phase) => phase.window.App.syncMain.runSyncPhases() } });
  await page.waitForCall("SLOT_stopSync");
  Object.assign(page.bridge.variables, NO_DEVICE);
  page.main().reSync();
  await page.waitFor(() => page.textId("index_header") === "devicelist_header", "the device list");
  assert.ok(page.element("pageContent").html().includes("wulist"));
  assert.ok(!syncButtonEnabled(page));
  assert.deepStrictEqual(page.states().slice(-1), [0], "Idle, not SyncError");
  assert.strictEqual(page.window.errorDlgValues.text_id, "", "no lost-connection text chosen");
  assert.ok(!page.lines.some((line) => line.startsWith("-D ErrorCase")), page.lines.join("\n"));
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_startSync"), [[]], "the device's sync mode not asked for again");
});

test("a phase that throws as it starts ends the sync like a phase that failed", async (t) => {
  const boom = () => { throw new Error("boom"); };
  const cases = [
    // [phases, phase that throws]
    [{ Authenticate: boom }, "Authenticate"],
    [{ Authenticate: (phase) => phase.window.App.syncMain.runSyncPhases(), DeviceInfo: boom }, "DeviceInfo"],
    [{ Authenticate: (phase) => phase.window.App.syncMain.runSyncPhases(), Routes: boom }, "Routes"],
  ];
  for (const [phases, thrower] of cases) {
    const page = await syncPage(t, { files: ["exercises", "routes", "sports"], phases });
    await page.waitForCall("SLOT_stopSync");
    assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync"), [[false]], thrower);
    assert.strictEqual(page.states().pop(), 6, thrower);
    assert.strictEqual(page.textId("index_header"), "error_header", thrower);
    assert.strictEqual(page.textId("pageInstrText"), "error_message_libgeneralerror", thrower);
    assert.strictEqual(page.shownButtons(), "button_syncagain,button_close", thrower);
    assert.strictEqual(page.main().syncOngoing, false, thrower);
    assert.ok(page.lines.includes("-D The sync phase " + thrower + " failed to run. e: Error: boom"), thrower);
    assert.ok(!page.runs.includes("Sports"), thrower);
    assert.deepStrictEqual(page.errors, [], thrower);
  }
});

test("the first-time-use link never replaces the progress of a sync that runs by the time it is due", async (t) => {
  let page;
  page = await pagesWindow(t, Object.assign(loggingIn(() => page), {
    clockFrom: 6000,
    files: ["exercises"],
    phases: {
      Authenticate: (phase) => phase.window.App.syncMain.deviceRegistered(),
      FirstTimeUse: (phase) => phase.window.App.syncMain.firstTimeDataDone(),
      Exercises: () => {},
    },
  }));
  await page.waitFor(() => page.runs.includes("Exercises"), "the phases after the login");
  page.clock.advance(6000);
  assert.strictEqual(page.textId("progress_syncmessage"), "progress_syncing_exercise");
  assert.ok(page.visible("progbord"));
  assert.strictEqual(page.element("progress_syncmessage").find(".link").length, 0);
});

test("the first-time-use link is still offered while the setup is awaited", async (t) => {
  const page = await pagesWindow(t, {
    clockFrom: 6000,
    routes: { [POLL]: () => new Promise(() => {}) },
    phases: {
      Authenticate: (phase) => phase.window.App.syncMain.deviceRegistered(),
      FirstTimeUse: (phase) => phase.window.App.syncMain.firstTimeDataDone(),
    },
  });
  await page.waitForCall("SLOT_openExternalLink");
  page.clock.advance(6000);
  assert.strictEqual(page.element("progress_syncmessage").find(".link").length, 1);
  assert.ok(!page.visible("progbord"));
});

test("with the settings panel open an error leaves one default button, the panel's: Enter closes the panel and starts no sync", async (t) => {
  const page = await pagesWindow(t, { variables: { tcstatus: "TC_BUSY" } });
  await page.waitForCall("SLOT_changeSyncState");
  page.evaluate("App.Common.showHideSettings();");
  page.window.App.Common.parseRemoteReply(503);
  page.main().errorCase(null, "error", "");
  assert.deepStrictEqual(defaultButtons(page), ["button_settings"]);
  const progressPages = page.requestsTo("/ui/progress.html").length;
  pressEnter(page);
  assert.strictEqual(page.element("pbSettings").attr("type"), "on", "the panel closed");
  assert.strictEqual(page.requestsTo("/ui/progress.html").length, progressPages, "no new sync");
  assert.ok(defaultButtons(page).length <= 1, defaultButtons(page).join(","));
});

test("the error dialog ends the long poll: a login answer on its way does not resume the sync behind it", async (t) => {
  let page;
  let answer;
  page = await syncPage(t, Object.assign(loggingIn(() => page, () => new Promise((resolve) => { answer = resolve; })), {
    phases: { Authenticate: (phase) => phase.window.App.syncMain.startLoginSso() },
  }));
  await page.waitFor(() => answer !== undefined, "the poll");
  page.window.App.Common.parseLocalReply("TC_CONNECTION_LOST");
  page.main().errorCase("", "TC_CONNECTION_LOST");
  answer(json({ baseUrl: page.server.base + "/service/users/7/" }));
  // A poll taken over would report SyncOn before its end is logged.
  await page.waitForLine("-D complete");
  assert.deepStrictEqual(page.states(), [4, 6]);
  assert.strictEqual(page.textId("pageInstrText"), "error_message_libtcconnlost");
  assert.deepStrictEqual(page.requestsTo("/service/time/"), []);
});

test("the error dialog ends the long poll: a poll due after a pause is not sent", async (t) => {
  const page = await pagesWindow(t, {
    clockFrom: 30000,
    routes: { [POLL]: json({}, 504) },
    phases: {
      Authenticate: (phase) => {
        phase.window.eval("SyncMain").LOGIN_POLL_INTERVAL_MS = 60000;
        phase.window.App.syncMain.startLoginSso();
      },
    },
  });
  await page.waitForLine("-D complete");
  assert.strictEqual(page.clock.pending(), 1, "the next poll waits for the pause");
  page.window.App.Common.parseLocalReply("TC_CONNECTION_LOST");
  page.main().errorCase("", "TC_CONNECTION_LOST");
  assert.strictEqual(page.clock.pending(), 0);
  page.clock.advance(60000);
  assert.strictEqual(page.lines.filter((line) => line === "-D complete").length, 1);
  assert.strictEqual(page.requestsTo(POLL).length, 1);
});

test("the status line follows the phases of the list, in the phase's own words where it has them", async (t) => {
  const seen = [];
  const note = (phase) => {
    seen.push([phase.name, phase.window.jQuery("#progress_syncmessage [textid]").attr("textid")]);
    phase.window.App.syncMain.syncPhaseReady();
  };
  const page = await syncPage(t, {
    files: ["exercises", "routes", "totals"],
    phases: { Authenticate: (phase) => phase.window.App.syncMain.runSyncPhases(), Exercises: note, Routes: note, Totals: note },
  });
  await page.waitForCall("SLOT_stopSync");
  assert.deepStrictEqual(seen, [["Exercises", "progress_syncing_exercise"], ["Routes", "progress_syncing_routes"],
    ["Totals", "progress_syncing_general"]]);
});

test("a device that leaves and comes back while its row fades out keeps one row", async (t) => {
  const page = await pagesWindow(t, { deviceList: true, known: [["42", "2A", "kelvoz910"], ["7", "7", "kelvotarn"]] });
  await page.waitFor(() => page.element("wulist").children().length === 2, "the rows");
  page.window.jQuery.fx.off = false;
  page.bridge.SIGNAL_tcDisappeared.emit("7", "7", "kelvotarn");
  page.bridge.SIGNAL_tcAppeared.emit("7", "7", "kelvotarn");
  await page.waitFor(() => page.element("wulist").children(":animated").length === 0, "the end of the fade");
  assert.deepStrictEqual(Array.from(page.element("wulist").children(), (row) => row.id), ["c_42", "c_7"]);
});
