"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { loadPage } = require("./page_harness");
const { createFakeJSObject } = require("./fake_jsobject");

test("the start page loads with jQuery 2.x under its page name and no script error", async () => {
  const page = await loadPage("ui/index.html");
  assert.deepStrictEqual(page.errors, []);
  assert.match(page.window.jQuery.fn.jquery, /^2\./);
  assert.strictEqual(typeof page.window.App, "object");
  assert.strictEqual(page.window.JSObject, page.bridge, "the bridge is in place before the scripts run");
  // jQuery 2's ready handler runs at once once the document is ready.
  let ran = false;
  page.$(() => { ran = true; });
  assert.ok(ran);
});

test("the fake bridge connects, emits, disconnects by family and answers like the web view's", () => {
  const bridge = createFakeJSObject({ variables: { tcdeviceid: "ABC" }, without: ["SLOT_getEntries"] });
  const seen = [];
  const receiver = { tag: "r" };
  bridge.SIGNAL_fileRead.connect(receiver, function (data) { seen.push([this.tag, "read", data]); });
  const onFail = (data, flags) => seen.push(["-", "fail", flags]);
  bridge.SIGNAL_fail.connect(onFail);
  bridge.SIGNAL_fileWritten.connect(() => seen.push(["-", "written"]));

  bridge.SIGNAL_fileRead.emit("QUJD", "OK", "");
  bridge.SIGNAL_fail.emit("", "TC_BUSY", "");
  bridge.SIGNAL_fail.disconnect(onFail);
  assert.throws(() => bridge.SIGNAL_fail.disconnect(onFail), /not connected/);
  bridge.SIGNAL_fail.connect(onFail);
  bridge.SLOT_disconnectReadSignals();
  bridge.SIGNAL_fileRead.emit("x", "OK", "");
  bridge.SIGNAL_fail.emit("", "OK", "");
  bridge.SIGNAL_fileWritten.emit("", "OK", "");
  assert.deepStrictEqual(seen, [["r", "read", "QUJD"], ["-", "fail", "TC_BUSY"], ["-", "written"]]);

  assert.strictEqual(bridge.SLOT_getVariable("tcdeviceid"), "ABC");
  bridge.SLOT_saveVariable("requesturl", "/U/0/ID.BPB");
  assert.strictEqual(bridge.SLOT_getVariable("requesturl"), "/U/0/ID.BPB");
  assert.strictEqual(bridge.SLOT_getVariable("never"), "");
  assert.strictEqual(bridge.SLOT_releaseTCevents(), true);
  assert.strictEqual(bridge.SLOT_getEntries, undefined, "a bridge can lack a slot");
  assert.deepStrictEqual(bridge.callsOf("SLOT_saveVariable"), [["requesturl", "/U/0/ID.BPB"]]);
});
