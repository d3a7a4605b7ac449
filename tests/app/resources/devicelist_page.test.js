"use strict";
// The device list page in jsdom, inside the start page: the Idle report and
// the announced devices' rows and the network device's connection timer.
const test = require("node:test");
const assert = require("node:assert");
const { pagesWindow } = require("./pages_fixture");

const MINUTE_MS = 60000;

// The device list with the devices that the native side knows, announced
// when the page asks for them again.
async function listWith(t, devices, options = {}) {
  const page = await pagesWindow(t, Object.assign({}, options, { deviceList: true, known: devices }));
  await page.waitFor(() => page.element("wulist").children().length === devices.length, "the rows");
  return page;
}

function rows(page) {
  return Array.from(page.element("wulist").children(), (row) => row.id);
}

test("the page reports Idle once and asks for the known devices, which become rows of the hidden list in announcement order; a repeat or a battery report changes nothing", async (t) => {
  const page = await listWith(t, [["42", "2A", "kelvoz910"], ["7", "7", "kelvotarn"]]);
  assert.deepStrictEqual(page.errors, []);
  assert.deepStrictEqual(page.states(), [0]);
  assert.strictEqual(page.bridge.callsOf("SLOT_reannounceTCs").length, 1);
  assert.strictEqual(page.textId("index_header"), "devicelist_header");
  assert.deepStrictEqual(rows(page), ["c_42", "c_7"]);
  // The list stays hidden: the first row goes in hidden, later ones fade in inside it.
  assert.ok(!page.visible("wulist") && !page.visible("c_42") && page.visible("c_7"));

  const row = page.element("c_42");
  assert.strictEqual(row.find(".tc_info").text(), "DeviceId: 2AName: kelvoz910");
  assert.strictEqual(row.find("img.tc_img").attr("src"), "../img/kelvoz910.png");
  row.find("input").click();
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_startSyncWithDevice"), [["42"]]);

  const before = page.element("wulist").html();
  page.bridge.SIGNAL_tcAppeared.emit("42", "2A", "kelvoz910");
  page.element("wspage").trigger("tcBatteryStatus", ["42", "2A", "kelvoz910", 80]);
  assert.strictEqual(page.element("wulist").html(), before);
});

test("a device model that holds markup is shown as text: it adds no element of its own and its picture name is encoded", async (t) => {
  const model = "<img src=x onerror=\"window.injected=1\">";
  const page = await listWith(t, [["9", "9", model]]);
  const row = page.element("c_9");
  assert.strictEqual(row.find("img").length, 1, "only the row's own picture");
  assert.strictEqual(row.find(".tc_info").text(), "DeviceId: 9Name: " + model);
  assert.strictEqual(row.find("img.tc_img").attr("src"), "../img/" + encodeURIComponent(model.toLowerCase()) + ".png");
  assert.strictEqual(page.window.injected, undefined);
  assert.deepStrictEqual(page.errors, []);
});

test("rows go with their devices; the last one leaves the list hidden and the window's own picture shown", async (t) => {
  const page = await listWith(t, [["42", "2A", "kelvoz910"], ["7", "7", "kelvotarn"]]);
  await page.waitFor(() => page.picture().name === "generic", "the window's picture");
  page.element("devImg").css("background-image", "none");

  page.bridge.SIGNAL_tcDisappeared.emit("42", "2A", "kelvoz910");
  page.bridge.SIGNAL_tcDisappeared.emit("99", "63", "generic");
  assert.deepStrictEqual(rows(page), ["c_7"]);
  assert.strictEqual(page.picture().name, "");

  page.bridge.SIGNAL_tcDisappeared.emit("7", "7", "kelvotarn");
  assert.deepStrictEqual(rows(page), []);
  assert.ok(!page.visible("wulist"));
  await page.waitFor(() => page.picture().name === "generic", "the window's picture again");
});

test("a network device must arrive within a minute of its announcement, or the page ends in the connection error", async (t) => {
  // [name, what happens after the announcement, error dialog after the minute]
  const cases = [
    ["nothing arrives", () => {}, true],
    ["a device arrives in time", (page) => { page.clock.advance(MINUTE_MS - 1000); page.bridge.SIGNAL_tcAppeared.emit("42", "2A", "kelvoz910"); }, false],
    ["the network device goes again", (page) => page.bridge.SIGNAL_removedDorvik.emit(), true],
    ["announced twice, then a device arrives", (page) => { page.bridge.SIGNAL_announceDorvik.emit(); page.bridge.SIGNAL_tcAppeared.emit("42", "2A", "kelvoz910"); }, false],
  ];
  for (const [name, then, failed] of cases) {
    const page = await pagesWindow(t, { deviceList: true, clockFrom: MINUTE_MS });
    page.bridge.SIGNAL_announceDorvik.emit();
    assert.strictEqual(page.textId("index_header"), "devicelist_header_preconnect", name);
    assert.strictEqual(page.textId("progress_syncmessage"), "progress_connecting_wait", name);
    assert.strictEqual(page.bridge.variables.tcfullmodel, "Kelvo Z910", name);
    await page.waitFor(() => page.picture().name === "kelvoz910", "the network device's picture");
    then(page);
    page.clock.advance(MINUTE_MS);
    assert.strictEqual(page.states().includes(6), failed, name);
    assert.strictEqual(page.window.errorDlgValues.text_id, failed ? "error_message_libtcconnfail" : "", name);
    if (failed) {
      assert.strictEqual(page.window.errorDlgValues.buttons.syncagain, 1, name);
      assert.strictEqual(page.window.errorDlgValues.buttons.close, 1, name);
      assert.strictEqual(page.textId("index_header"), "error_header", name);
    }
  }
});

test("the network device's removal shows the list texts and its picture faded", async (t) => {
  const page = await pagesWindow(t, { deviceList: true, clockFrom: MINUTE_MS });
  page.bridge.SIGNAL_announceDorvik.emit();
  page.bridge.SIGNAL_removedDorvik.emit();
  assert.strictEqual(page.textId("index_header"), "devicelist_header");
  assert.strictEqual(page.text("progress_syncmessage"), "");
  assert.strictEqual(page.window.App.Common.blinkId, null);
  await page.waitFor(() => page.picture().opacity === "0.5", "the faded picture");
  assert.strictEqual(page.picture().name, "kelvoz910");
  assert.strictEqual(page.textId("settings_tcStatus"), "sync_tcdisconnectedheader");
});

test("a page loaded while a network device is announced and connected waits for it at once; otherwise it does not", async (t) => {
  // [isBonjourInstalled, isDorvikConnected, waits]
  for (const [announced, connected, waits] of [[true, true, true], [true, false, false], [false, true, false]]) {
    const page = await pagesWindow(t, { deviceList: true, clockFrom: MINUTE_MS,
      answers: { SLOT_isBonjourInstalled: announced, SLOT_isDorvikConnected: connected } });
    const name = "announced " + announced + ", connected " + connected;
    assert.strictEqual(page.textId("index_header"), waits ? "devicelist_header_preconnect" : "devicelist_header", name);
    assert.strictEqual(page.clock.pending(), waits ? 1 : 0, name);
  }
  const without = await pagesWindow(t, { deviceList: true, without: ["SLOT_isBonjourInstalled"] });
  assert.deepStrictEqual(without.errors, []);
  assert.strictEqual(without.textId("index_header"), "devicelist_header");
});
