"use strict";
// The progress page's answer to a device that goes away, in jsdom.
const test = require("node:test");
const assert = require("node:assert");
const { syncPage } = require("./sync_fixture");

test("a device that goes away: nothing under the error dialog, the device list after a sync, the lost-device values during one, only grey during a firmware update", async (t) => {
  const cases = [
    // [name, page state, no-auto-sync device, window's device id, log line, device list shown, text id]
    ["error shown", { errorShown: true }, "", "", null, false, ""],
    ["after a sync", {}, "", "2A", null, true, ""],
    ["during a sync", { syncOngoing: true }, "", "", "-D Device lost during sync. Show error.", false,
      "error_message_libtcconnlost"],
    ["firmware update", { syncOngoing: true }, "2A", "", "-D Firmware update ongoing.", false, ""],
  ];
  for (const [name, state, waitingFor, deviceId, line, listShown, textId] of cases) {
    const page = await syncPage(t, { answers: { SLOT_dontAutosyncDevice: waitingFor } });
    await page.waitForCall("SLOT_showDialog");
    Object.assign(page.main(), state);
    page.bridge.variables.tcdeviceid = deviceId;
    page.window.errorDlgValues.text_id = "";
    const lines = page.lines.length;
    page.bridge.SIGNAL_tcDisappeared.emit("42", "2A", "kelvoz910");
    if (listShown) await page.waitFor(() => page.element("wulist").length === 1, "the device list");
    assert.strictEqual(page.requestsTo("/ui/devicelist.html").length, listShown ? 1 : 0, name);
    assert.strictEqual(page.lines.slice(lines).includes(line), line !== null, name);
    assert.strictEqual(page.window.errorDlgValues.text_id, textId, name);
  }
});
