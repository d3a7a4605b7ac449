"use strict";
// The common library's core: session and settings access, addresses and
// paths, the device image lookup and connection status, progress, the dots,
// the content-delivery address and the list helpers.
const test = require("node:test");
const assert = require("node:assert/strict");
const { HANG_LIMIT_MS } = require("../../support/pages/limits");
const { commonPage, serve } = require("./common_fixture");

test("session variables, settings and the device accessors, with and without a bridge", async () => {
  const page = await commonPage({
    bridgeOptions: { variables: { tccolor: "White/Blue", tcdesign: "Velmora" }, settings: { language: "de" } },
  });
  const { Common, bridge } = page;
  assert.equal(Common.getTCModel(), "generic");
  assert.equal(Common.getTCFirmware(), "0.0.0");
  assert.equal(Common.getTCDeviceId(), "");
  assert.equal(Common.getModelWithColor(), "whiteblue");
  assert.equal(Common.getModelWithDesign(), "velmora");
  assert.ok(page.lines.includes("-D Model: generic") && page.lines.includes("-D Firmware: 0.0.0"));

  bridge.variables.replyurl = "http://old/reply";
  Common.setRequestUrl("/U/0/ID.BPB");
  assert.deepEqual([bridge.variables.requesturl, bridge.variables.replyurl], ["/U/0/ID.BPB", ""]);
  Common.setUsername("user@example.com");
  assert.equal(page.App.syncMain.username, "user@example.com");
  assert.equal(Common.getUsername(), "user@example.com");
  Common.setProgressInfo(1, 3);
  assert.deepEqual([bridge.variables.major_phase, bridge.variables.major_phases], ["1", "3"]);
  assert.equal(Common.loadAppSetting("language"), "de");
  Common.saveAppSetting("openwebaftersync", "true");
  assert.equal(bridge.settings.openwebaftersync, "true");

  delete page.window.JSObject;
  assert.equal(Common.getSessionVariable("tcmodel"), "");
  assert.equal(Common.loadAppSetting("language"), "");
  Common.setSessionVariable("x", "y");
  Common.saveAppSetting("x", "y");
  assert.equal(Common.getTCModel(), "generic");
  assert.equal(bridge.variables.x, undefined);
});

test("addresses and paths are joined, cleaned and get a web scheme", async () => {
  const { Common } = await commonPage();
  const urls = [
    [["https://host/", "/a//b", "c d"], "https://host/a/b/c%20d"],
    [["ftp://host", "x"], "https://host/x"],
    [["/a", "b"], "a/b"],
    [["a\\b", "c"], "a/b/c"],
    [["  http://host//x", "?y=1 "], "http://host/x/?y=1"],
    [["http://h", "p\tq"], "http://h/p%20q"],
    [["host", "time/120?timeUnit=minute"], "host/time/120?timeUnit=minute"],
  ];
  for (const [parts, expected] of urls) assert.equal(Common.combineUrl(...parts), expected, parts.join(" | "));

  const paths = [
    [["/U/0/", "/E"], "/U/0/E"],
    [["/U/0", "20131216", "E"], "/U/0/20131216/E"],
    [["U\\0", "a b"], "U/0/a b"],
    [["http://host", "x"], "http:/host/x"],
  ];
  for (const [parts, expected] of paths) assert.equal(Common.combinePath(...parts), expected, parts.join(" | "));

  const resources = [
    ["https://host:8080/v2/users/1?x=1", "/v2/users/1?x=1"],
    ["/U/0/E", "/U/0/E"],
    ["host/path", "/path"],
    ["https://host", ""],
  ];
  for (const [address, expected] of resources) assert.equal(Common.parseRemoteResource(address), expected, address);
});

// The lookup with images that exist only for the given names; answers the
// names tried and the name the continuation got.
async function lookup(page, available, model, design, colour) {
  const tried = [];
  page.Common.requestImage = (address, loaded, failed) => {
    const name = decodeURIComponent(address.replace("../img/", "").replace(".png", ""));
    tried.push(name);
    (available.includes(name) ? loaded : failed)();
  };
  let found;
  page.Common.getImage(model, design, colour, (name) => { found = name; });
  return { tried, found };
}

test("the device image lookup falls back from model and colour to the model and to generic", async () => {
  const page = await commonPage();
  const cases = [
    [["kelvoz910_red"], "kelvoz910", "", "Red", ["kelvoz910_red"], "kelvoz910_red"],
    [["kelvoz910"], "KelvoZ910", "", "Red", ["kelvoz910_red", "kelvoz910"], "kelvoz910"],
    [["generic"], "kelvoz910", "", "red", ["kelvoz910_red", "kelvoz910", "generic"], "generic"],
    [["kelvoz910"], "kelvoz910", "velmora", "Black", ["kelvoz910"], "kelvoz910"],
    [["generic"], "", "", "red", ["generic"], "generic"],
    [["generic"], "divivuraz2", "Velmora", "white", ["divivuraz2_velmora_white", "divivuraz2", "generic"], "generic"],
    [["divivuraz2_white"], "divivuraz2", "other", "white", ["divivuraz2_white"], "divivuraz2_white"],
    // Not even generic: the lookup ends there instead of starting over.
    [[], "kelvotarn", "", "blue", ["kelvotarn_blue", "kelvotarn", "generic"], "generic"],
  ];
  for (const [available, model, design, colour, tried, found] of cases) {
    assert.deepEqual(await lookup(page, available, model, design, colour), { tried, found }, model + "/" + colour);
  }
  assert.ok(page.lines.includes("-D Could not load the device image: generic"));
});

test("a new image lookup replaces the running one", async () => {
  const page = await commonPage();
  const pending = [];
  page.Common.requestImage = (address, loaded, failed) => pending.push({ address, loaded, failed });
  const shown = [];
  page.Common.getImage("kelvoz910", "", "red", (name) => shown.push(["first", name]));
  page.Common.getImage("kelvotarn", "", "", (name) => shown.push(["second", name]));
  pending[0].failed();
  pending[0].loaded();
  assert.equal(pending.length, 2, "the replaced lookup makes no further attempt");
  pending[1].loaded();
  assert.deepEqual(shown, [["second", "kelvotarn"]]);
});

const STATUS_MARKUP =
  "<div id=\"devImg\" class=\"devImg\"></div><span id=\"settings_tcStatus\"></span><span class=\"tcVerInfo\">x</span>" +
  "<img id=\"connect_usb_comp\" src=\"../img/usb2_unplugged.png\" style=\"position:absolute;left:200px\">" +
  "<img id=\"connect_usb_tc\" class=\"connect_usb_tc_unplugged\" src=\"../img/usb1_unplugged.png\">";

test("the device image shows the connected or the disconnected status", async () => {
  const page = await commonPage({ body: STATUS_MARKUP, bridgeOptions: { variables: { tcfirmware: "1.2.3", tcfullmodel: "Kelvo Z910" } } });
  const { window, Common, $ } = page;
  page.App.syncMain.i18n.DEVICENAME = "Kelvo Z910";
  const plug = $("#connect_usb_comp");
  const tc = $("#connect_usb_tc");

  // A generic image without a device id: disconnected, the plug keeps moving.
  window.jQuery.fx.off = false;
  Common.setTCreceived("generic");
  assert.equal(page.text("settings_tcStatus"), "Kelvo product disconnected");
  assert.equal($(".tcVerInfo").text(), "");
  assert.equal(tc.attr("src"), "../img/usb1_unplugged.png");
  assert.ok(tc.hasClass("connect_usb_tc_unplugged"));
  assert.ok(Common.isPlugMoving(), "the endless plug movement runs");
  assert.equal($("#devImg").css("opacity"), "1");
  assert.match($("#devImg").css("background-image"), /\.\.\/img\/generic\.png/);

  // Any found image of the window's device: connected; the movement stops.
  window.jQuery.fx.off = true;
  page.bridge.variables.tcdeviceid = "2A";
  Common.setTCreceived("generic");
  assert.equal(page.text("settings_tcStatus"), "Kelvo Z910 connected");
  assert.equal($(".tcVerInfo").text(), "1.2.3");
  assert.equal(plug.css("left"), "244px");
  assert.ok(!Common.isPlugMoving(), "the waiting movement stopped");
  assert.equal(plug.attr("src"), "../img/usb2_plugged.png");
  assert.equal(tc.attr("src"), "../img/usb1_plugged.png");
  assert.ok(tc.hasClass("connect_usb_tc_plugged") && !tc.hasClass("connect_usb_tc_unplugged"));
  assert.ok(!plug.is(":animated"));

  // unsetTC greys the found image out and reports the device as gone.
  Common.requestImage = (address, loaded) => loaded();
  Common.unsetTC("kelvoz910");
  assert.equal($("#devImg").css("opacity"), "0.5");
  assert.match($("#devImg").css("background-image"), /kelvoz910\.png/);
  assert.equal(page.text("settings_tcStatus"), "Kelvo product disconnected");
});

test("progress counts major and minor steps in whole percent, capped at 100", async () => {
  const { Common, evaluate, App } = await commonPage();
  const cases = [
    [[3, 1, 6, 1], 39],
    [[2, 2, 100, 50], 100],
    [[4, 1], 25],
    [[0, 0], 0],
    [[0, 0, 100, 50], 100],
    [[4, 2, 100, 0], 50],
    [[2, 0, 4, 1, 5, 5], 25],
    [[2, 1, 0, 3], 50],
  ];
  for (const [args, expected] of cases) assert.equal(Common.countMyProgress(...args), expected, args.join(","));

  // The native download snippet, with the values setProgressInfo stored.
  const seen = [];
  App.syncMain.updateSyncStatus = (name, percent) => seen.push([name, percent]);
  evaluate("self.name = 'sync'; App.syncMain.updateSyncStatus(self.name, App.Common.countMyProgress(4, 1, 100, 50));");
  assert.deepEqual(seen, [["sync", 38]]);
});

test("the dots come and go every 600 ms and a new blink replaces the old one", async () => {
  const page = await commonPage({ body: "<div id=\"msg\"><span>Connecting...</span></div>" });
  const timers = [];
  page.window.setInterval = (fn, ms) => { timers.push({ fn, ms, cleared: false }); return timers.length; };
  page.window.clearInterval = (id) => { if (timers[id - 1]) timers[id - 1].cleared = true; };
  page.Common.blink("msg");
  const shown = [page.text("msg")];
  for (let i = 0; i < 5; i++) {
    timers[0].fn();
    shown.push(page.text("msg"));
  }
  assert.deepEqual(shown, ["Connecting", "Connecting.", "Connecting..", "Connecting...", "Connecting", "Connecting."]);
  assert.equal(timers[0].ms, 600);
  page.Common.blink("msg");
  assert.ok(timers[0].cleared && !timers[1].cleared);
  assert.equal(page.Common.blinkId, 2);
});

test("the content-delivery address is read from the version file, and every failure is reported", async (t) => {
  const server = await serve({
    "/ver/cv_ver.json": { body: JSON.stringify({ url: "http://127.0.0.1:1/cdn", version: "1" }) },
    "/bad/cv_ver.json": { body: "\"just a text\"" },
    "/broken/cv_ver.json": { body: "{ not json" },
  });
  t.after(() => server.close());
  const page = await commonPage({ url: server.base + "/ui/index.html", bridgeOptions: { variables: { cfurl: "old" } } });
  const lookupAt = (file) => new Promise((resolve, reject) => {
    page.App.syncMain.jsonCVVerInfo = file;
    const timer = setTimeout(() => reject(new Error("no answer to the lookup of " + file + " within " + HANG_LIMIT_MS + " ms")), HANG_LIMIT_MS);
    page.Common.getCfAddress(null,
      (address, status) => { clearTimeout(timer); resolve(["success", address, status, page.bridge.variables.cfurl]); },
      (data, status) => { clearTimeout(timer); resolve(["failure", status, page.bridge.variables.cfurl]); });
  });

  assert.deepEqual(await lookupAt("../ver/cv_ver.json"), ["success", "http://127.0.0.1:1/cdn", "success", "http://127.0.0.1:1/cdn"]);
  assert.ok(page.lines.includes("-D Cf url found. http://127.0.0.1:1/cdn"));
  assert.deepEqual(await lookupAt("../bad/cv_ver.json"), ["failure", "success", ""]);
  assert.deepEqual(await lookupAt("../broken/cv_ver.json"), ["failure", "parsererror", ""]);
  assert.deepEqual(await lookupAt("../missing/cv_ver.json"), ["failure", "error", ""]);
  assert.ok(page.lines.includes("-D Could not load cf url. Return empty."));
});

test("the sync resource is searched under the device's model and firmware", async () => {
  const calls = [];
  const page = await commonPage({
    bridgeOptions: { variables: { tcmodel: "KelvoZ910", tcfirmware: "2.1.0" } },
    syncMain: { eContent: { findResource: (...args) => calls.push(args) } },
  });
  const next = () => {};
  page.Common.findSyncResource("synclogic.json", next);
  assert.deepEqual(calls.map(([path, name, cont]) => [Array.from(path), name, cont]),
    [[["sync", "kelvoz910", "2.1.0"], "synclogic.json", next]]);
});

test("indexes and list helpers", async () => {
  const { Common, evaluate, $ } = await commonPage();
  assert.equal(Common.getIndexString(7, 3), "007");
  assert.equal(Common.getIndexString(1234, 3), "1234");

  const indexes = [[[], 0], [[0, 1], 2], [[1, 2], 0], [[0, 2, 1], 3], [[0, 0], 1], [Array.from({ length: 100 }, (v, i) => i), 0]];
  for (const [list, expected] of indexes) assert.equal(Common.parseNextAvailableIndex(list), expected, JSON.stringify(list));

  const first = ["a", "b", "a", "c"];
  const second = ["a", "c", "d", "c"];
  Common.removeSameElements(first, second);
  assert.deepEqual([first, second], [["b", "a"], ["d", "c"]]);

  const list = [{ id: 1, kind: "E" }, { id: 2, kind: "A" }, { id: 3, kind: "E" }];
  assert.equal(Common.findArrayIndex(list, "id", 2), 1);
  assert.equal(Common.findArrayIndex(list, "id", "2"), -1);
  assert.equal(Common.findArrayValue(list, "kind", "E"), list[0]);
  assert.equal(Common.findArrayValue(list, "kind", "X"), null);
  assert.deepEqual(Array.from(Common.findArrayValues(list, "kind", ["E", "E", "A"]), (e) => e.id), [1, 1, 2, 3, 3]);

  // cleanArray: loose equality, in place, and invisible to for...in and $.each.
  const cleaned = evaluate("var a = [1, null, 2, , undefined, 0, '1']; a.cleanArray(undefined); a");
  assert.deepEqual(Array.from(cleaned), [1, 2, 0, "1"]);
  assert.deepEqual(Array.from(evaluate("[1, '1', 2].cleanArray(1)")), [2]);
  assert.deepEqual(Array.from(evaluate("var k = []; for (var i in ['x', 'y']) k.push(i); k")), ["0", "1"]);
  const eachKeys = [];
  $.each(evaluate("['x']"), (key) => eachKeys.push(key));
  assert.deepEqual(eachKeys, [0]);
});

test("the waiting plug moves four pixels a step on the swing curve, not a frame every 25 ms", async () => {
  const { Common } = await commonPage({ body: STATUS_MARKUP });
  for (const [from, to, ms] of [[200, 240, 2500], [240, 200, 2000]]) {
    const schedule = Common.plugSchedule(from, to, ms);
    assert.equal(schedule.length, 10);
    assert.equal(schedule[schedule.length - 1].left, to);
    assert.equal(schedule[schedule.length - 1].at, ms);
    let previous = { at: 0, left: from };
    for (const step of schedule) {
      assert.ok(Math.abs(step.left - previous.left) <= 4, "four pixels a step");
      assert.ok(step.at > previous.at, "steps in time order");
      previous = step;
    }
    // Slow at the ends, quick in the middle, as jQuery's swing.
    assert.ok(schedule[0].at > schedule[5].at - schedule[4].at);
  }
});
