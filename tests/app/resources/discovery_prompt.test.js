"use strict";
// The prompt to install the network discovery service, in jsdom: raised by
// the bridge while the device list loads, answered once by install (a click
// or Enter) or cancel, with the start page's own buttons.
const test = require("node:test");
const assert = require("node:assert");
const { pagesWindow } = require("./pages_fixture");

// A device list window whose bridge asks for the service as the page loads
// (the window's device is the network model and none was announced).
function promptPage(t) {
  return pagesWindow(t, {
    deviceList: true,
    variables: { tcfullmodel: "Kelvo Z910" },
    pageAnswers: {
      SLOT_isBonjourInstalled: (page) => { page.bridge.SIGNAL_installBonjour.emit(); return false; },
    },
  });
}

function buttonState(page, id) {
  const button = page.element(id);
  const clicks = (page.$._data(button[0], "events") || {}).click || [];
  return { shown: button.css("display") !== "none", isDefault: button.hasClass("buttonDefaultAction"),
    greyed: button.hasClass("buttonDisabled"), handlers: clicks.length };
}

test("the prompt shows its texts and the application's picture with cancel and install, install the default, neither closing the window", async (t) => {
  const page = await promptPage(t);
  // Raised again, the prompt keeps one handler per button.
  page.bridge.SIGNAL_installBonjour.emit();

  assert.ok(page.lines.includes("-D bonjourRequired"));
  assert.strictEqual(page.textId("index_header"), "bonjour_headerinstall");
  assert.strictEqual(page.textId("pageInstrText"), "bonjour_info_mustinstall");
  assert.strictEqual(page.textId("button_install"), "button_install");
  assert.strictEqual(page.textId("button_cancel"), "button_cancel");
  assert.deepStrictEqual(buttonState(page, "button_install"), { shown: true, isDefault: true, greyed: false, handlers: 1 });
  assert.deepStrictEqual(buttonState(page, "button_cancel"), { shown: true, isDefault: false, greyed: false, handlers: 1 });
  await page.waitFor(() => page.picture().name === "corvane", "the application's picture");
  assert.ok(page.bridge.callsOf("SLOT_resizeme").length >= 1);
  assert.deepStrictEqual(page.errors, []);
});

test("Enter installs once: the buttons grey out and answer no more, the message blinks, and a failure ends in the error dialog", async (t) => {
  const page = await promptPage(t);
  const enter = new page.window.KeyboardEvent("keydown", { keyCode: 13, bubbles: true });
  page.window.document.body.dispatchEvent(enter);
  page.element("button_install").click();
  page.element("button_cancel").click();

  assert.strictEqual(page.bridge.callsOf("SLOT_installBonjour").length, 1);
  assert.strictEqual(page.bridge.callsOf("SLOT_resync").length, 0);
  assert.ok(page.lines.includes("-D installBonjour"));
  assert.strictEqual(page.textId("progress_syncmessage"), "bonjour_info_mustinstalling");
  assert.notStrictEqual(page.window.App.Common.blinkId, null);
  for (const id of ["button_install", "button_cancel"]) {
    const state = buttonState(page, id);
    assert.ok(state.greyed && !state.isDefault && state.handlers === 0, id);
  }
  assert.strictEqual(page.window.jQuery(".buttonDefaultAction").length, 0, "Enter presses nothing more");

  page.bridge.SIGNAL_fail.emit("", "503", "Service Unavailable");
  assert.ok(page.bridge.callsOf("SLOT_disconnectReadSignals").length >= 1);
  assert.strictEqual(page.bridge.SIGNAL_fail.connections.length, 0);
  assert.ok(page.lines.includes("-D ErrorCase: 503, "));
  assert.strictEqual(page.window.errorDlgValues.text_id, "error_message_503");
  assert.strictEqual(page.states().pop(), 6);
  assert.strictEqual(page.textId("index_header"), "error_header");
});

test("cancel hides both buttons at once and asks the native side to start again; no button answers afterwards", async (t) => {
  const page = await promptPage(t);
  page.element("button_cancel").click();
  assert.ok(page.lines.includes("-D cancelInstallBonjour"));
  assert.strictEqual(page.bridge.callsOf("SLOT_resync").length, 1);
  for (const id of ["button_install", "button_cancel"]) {
    assert.deepStrictEqual(buttonState(page, id), { shown: false, isDefault: false, greyed: true, handlers: 0 }, id);
  }
  page.element("button_install").click();
  page.element("button_cancel").click();
  assert.strictEqual(page.bridge.callsOf("SLOT_resync").length, 1);
  assert.strictEqual(page.bridge.callsOf("SLOT_installBonjour").length, 0);
  assert.strictEqual(page.bridge.callsOf("SLOT_close").length, 0);
});
