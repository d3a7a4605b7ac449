"use strict";
// The factory reset of the settings panel in jsdom: the answer of its prompt
// for the three device families, the device's return, and the restore of
// the device's languages from the download base or the content server.
const test = require("node:test");
const assert = require("node:assert");
const { pagesWindow, nativeBinaryReads } = require("./pages_fixture");

const PACK = { type: "application/x-zip-file", body: Buffer.from("PK\u0003\u0004 language pack") };
const AGPS_KEY = "2A_LastSync_Agps";

// The content server's version file, naming the download base "/cdn".
const VERSION_FILE = { "/ver/cv_ver.json": (request) => ({ body: JSON.stringify({ url: "http://" + request.headers.host + "/cdn" }) }) };

// A window with device 2A of the model, its panel open, after a yes in the
// prompt. options: routes, answers, reads (nativeBinaryReads options).
async function afterYes(t, model, options = {}) {
  const reads = nativeBinaryReads(options.reads);
  const page = await pagesWindow(t, {
    variables: { tcmodel: model, tcfirmware: "1.2.3" },
    settings: { [AGPS_KEY]: "2013-05-07T06:38:22Z" },
    routes: options.routes,
    answers: Object.assign({
      SLOT_copyLangsToLocal: () => setTimeout(() => page.bridge.SIGNAL_firmwareDataCopied.emit("OK"), 0),
    }, options.answers),
    pageAnswers: { SLOT_readBinaryFromRemote: reads.SLOT_readBinaryFromRemote },
  });
  page.reads = reads;
  page.evaluate("App.Common.showHideSettings();");
  page.evaluate("quickClicked(\"button_yes\")");
  return page;
}

function calls(page, slot) {
  return page.bridge.callsOf(slot).map((args) => args.join(","));
}

test("an activity tracker is reset asleep and the user asked to unplug it; no handler waits for its return", async (t) => {
  for (const model of ["kelvotarn", "divivuraz2"]) {
    const page = await afterYes(t, model);
    assert.deepStrictEqual(calls(page, "SLOT_dontAutosyncDevice"), [""], model);
    assert.deepStrictEqual(calls(page, "SLOT_doFactoryReset"), ["true"], model);
    assert.strictEqual(page.bridge.SIGNAL_continueWithDevice.connections.length, 0, model);
    assert.strictEqual(page.bridge.SIGNAL_fail.connections.length, 0, model);
    assert.strictEqual(page.textId("index_header"), "devicelist_header", model);
    assert.strictEqual(page.text("progress_syncmessage"), "", model);
    assert.strictEqual(page.element("pbSettings").attr("type"), "on", "the panel closed");
    await page.waitForCall("SLOT_showQuickDialog");
    const [type, markup, script] = page.bridge.callsOf("SLOT_showQuickDialog")[0];
    assert.strictEqual(type, 0, model);
    assert.ok(markup.includes("Unplug it"), model);
    assert.strictEqual(script, "App.Common.showButtons(\"ok\");changeLayout(0);", model);
  }
  const declined = await pagesWindow(t, { variables: { tcmodel: "kelvotarn" } });
  declined.evaluate("quickClicked(\"button_cancel\")");
  assert.deepStrictEqual(calls(declined, "SLOT_dontAutosyncDevice"), [""]);
  assert.deepStrictEqual(calls(declined, "SLOT_doFactoryReset"), []);
});

test("the network device is reset awake; another device's return is ignored, its own ends the reset and keeps the GPS-assistance time", async (t) => {
  const page = await afterYes(t, "kelvoz910");
  assert.deepStrictEqual(calls(page, "SLOT_dontAutosyncDevice"), ["", "2A"]);
  assert.deepStrictEqual(calls(page, "SLOT_doFactoryReset"), ["false"]);
  assert.strictEqual(page.textId("pageInstrText"), "generalsettings_factoryreset_resetting");
  assert.strictEqual(page.textId("index_header"), "generalsettings_factoryreset_header");
  assert.strictEqual(page.element("pbSettings").attr("type"), "on", "the panel closed");

  page.bridge.SIGNAL_continueWithDevice.emit("7", "OK");
  assert.ok(page.lines.includes("-D Device 7 appeared, but it is not the device we were waiting for."));
  assert.strictEqual(page.bridge.SIGNAL_continueWithDevice.connections.length, 1);

  page.bridge.SIGNAL_continueWithDevice.emit("2A", "OK");
  assert.ok(page.lines.includes("-D Z910 factory reset done."));
  assert.strictEqual(page.bridge.SIGNAL_continueWithDevice.connections.length, 0);
  assert.deepStrictEqual(calls(page, "SLOT_dontAutosyncDevice").pop(), "");
  assert.strictEqual(page.textId("pageInstrText"), "generalsettings_factoryreset_done2");
  assert.strictEqual(page.textId("index_header"), "sync_tcconnectedheader");
  assert.strictEqual(page.bridge.settings[AGPS_KEY], "2013-05-07T06:38:22Z");
  assert.deepStrictEqual(page.reads.fetched, []);
});

test("a failure while the reset waits only drops the reset's handlers", async (t) => {
  const page = await afterYes(t, "kelvoz910");
  page.bridge.SIGNAL_fail.emit("", "GENERAL_ERROR", "");
  assert.ok(calls(page, "SLOT_disconnectFWUpdateSignals").length >= 1);
  assert.strictEqual(page.bridge.SIGNAL_continueWithDevice.connections.length, 0);
  assert.strictEqual(page.textId("pageInstrText"), "generalsettings_factoryreset_resetting");
});

test("another model's return empties its GPS-assistance time and restores its languages from the first place that has the pack", async (t) => {
  const base = ["/sync/kelvovela/1.2.3/langs.zip", "/sync/kelvovela/langs.zip", "/sync/langs.zip", "/langs.zip"];
  const cdn = base.map((path) => "/cdn/contentserver" + path);
  // [name, routes, addresses tried, pack copied]
  const cases = [
    ["under the download base", Object.assign({ "/cdn/contentserver/sync/kelvovela/langs.zip": PACK }, VERSION_FILE),
      cdn.slice(0, 2), true],
    ["only under the content server", Object.assign({ "/langs.zip": PACK }, VERSION_FILE), cdn.concat(base), true],
    ["without a download base", { "/cdn/contentserver/langs.zip": PACK, "/sync/langs.zip": PACK }, base.slice(0, 3), true],
    ["nowhere", VERSION_FILE, cdn.concat(base), false],
  ];
  for (const [name, routes, tried, copied] of cases) {
    const page = await afterYes(t, "kelvovela", { routes });
    page.bridge.SIGNAL_continueWithDevice.emit("2A", "OK");
    assert.strictEqual(page.bridge.settings[AGPS_KEY], "", name);
    await page.waitForLine("-D Lang file copy done");
    const paths = page.reads.fetched.map((read) => new URL(read.url).pathname);
    assert.deepStrictEqual(paths, tried, name);
    assert.ok(page.reads.fetched.every((read) => read.buffered === true && read.flag === "false" &&
      read.accept === "application/x-zip-file"), name);
    assert.deepStrictEqual(calls(page, "SLOT_copyLangsToLocal"), copied ? ["langs.zip"] : [], name);
    assert.strictEqual(page.lines.includes("-D Files deleted"), copied, name);
    assert.strictEqual(page.lines.includes("-D Could not find langs. Show factory reset done."), !copied, name);
    assert.deepStrictEqual(calls(page, "SLOT_startSync").length, 2, name + ": the sync's and the restore's");
    assert.deepStrictEqual(calls(page, "SLOT_stopSync"), ["true"], name);
    assert.deepStrictEqual(calls(page, "SLOT_dontAutosyncDevice").pop(), "", name);
    assert.strictEqual(page.textId("pageInstrText"), "generalsettings_factoryreset_done2", name);
    assert.strictEqual(page.textId("index_header"), "sync_tcconnectedheader", name);
    assert.strictEqual(page.text("progress_syncmessage"), "", name);
  }
});

test("the restore ends when the files cannot be deleted; without a network it ends in the error dialog and the device syncs again when it returns", async (t) => {
  const undeleted = await afterYes(t, "kelvovela", { routes: Object.assign({ "/cdn/contentserver/langs.zip": PACK }, VERSION_FILE),
    answers: { SLOT_deleteFwUpdFiles: false } });
  undeleted.bridge.SIGNAL_continueWithDevice.emit("2A", "OK");
  await undeleted.waitForLine("-D Lang file copy done");
  assert.ok(undeleted.lines.includes("-D Could not delete fw update files."));

  const offline = await afterYes(t, "kelvovela", { routes: VERSION_FILE, reads: { status: 0 } });
  offline.bridge.SIGNAL_continueWithDevice.emit("2A", "OK");
  await offline.waitFor(() => offline.states().includes(6), "the error dialog");
  assert.strictEqual(offline.window.errorDlgValues.text_id, "error_nonetworkconnection");
  assert.deepStrictEqual(calls(offline, "SLOT_stopSync"), ["false"]);
  assert.deepStrictEqual(calls(offline, "SLOT_dontAutosyncDevice").pop(), "", "no longer waited for");
});

test("a restore whose copy the device did not take ends in the error dialog, never in the reset's done text", async (t) => {
  // [copy answer, text of the error dialog]
  const cases = [
    ["TC_CONNECTION_LOST", "error_message_libtcconnlost"],
    ["INVALID_CONTENT", "error_message_libgeneralerror"],
    ["FILE_OPERATION_FAILED", "error_message_libfileopfail"],
  ];
  for (const [answer, textId] of cases) {
    const page = await afterYes(t, "kelvovela", {
      routes: Object.assign({ "/cdn/contentserver/langs.zip": PACK }, VERSION_FILE),
      answers: { SLOT_copyLangsToLocal: () => setTimeout(() => page.bridge.SIGNAL_firmwareDataCopied.emit(answer), 0) },
    });
    page.bridge.SIGNAL_continueWithDevice.emit("2A", "OK");
    await page.waitFor(() => page.states().includes(6), answer + ": the error dialog");
    assert.strictEqual(page.window.errorDlgValues.text_id, textId, answer);
    assert.ok(!page.lines.includes("-D Lang file copy done"), answer);
    assert.notStrictEqual(page.textId("pageInstrText"), "generalsettings_factoryreset_done2", answer);
    assert.deepStrictEqual(calls(page, "SLOT_stopSync"), ["false"], answer);
    assert.ok(page.lines.includes("-D Files deleted"), answer);
    assert.deepStrictEqual(calls(page, "SLOT_dontAutosyncDevice").pop(), "", answer + ": no longer waited for");
  }
});
