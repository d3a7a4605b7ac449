"use strict";
// Phase runs of the sync page controller in jsdom, with stub phases: the
// list the device-information phase names, progress shares, the overall
// state and the summary, postponed updates and the second run after a
// firmware update.
const test = require("node:test");
const assert = require("node:assert");
const { syncPage } = require("./sync_fixture");
const { english } = require("./common_fixture");

const EN = english();

// A page whose authentication phase goes straight on to the phase list.
async function phasePage(t, files, phases = {}) {
  const page = await syncPage(t, {
    files,
    phases: Object.assign({ Authenticate: (phase) => phase.window.App.syncMain.runSyncPhases() }, phases),
  });
  await page.waitForCall("SLOT_stopSync");
  return page;
}

function main(phase) {
  return phase.window.App.syncMain;
}

function done(phase) {
  main(phase).updateSyncStatus(phase.name, 100);
  main(phase).syncPhaseReady();
}

test("the phases named by the device-information phase run in order, from a list or an object; an unknown name ends the run there", async (t) => {
  const cases = [
    [["exercises", "sensors", "totals"], ["Exercises", "Sensors", "Totals"]],
    [{ a: "routes", b: "sports" }, ["Routes", "Sports"]],
    [["exercises", "no_such_phase", "routes"], ["Exercises"]],
    [[], []],
  ];
  for (const [files, ran] of cases) {
    const page = await phasePage(t, files);
    assert.deepStrictEqual(page.runs.slice(3), ran, JSON.stringify(files));
    // Phases that end at once leave the end state last.
    assert.deepStrictEqual(page.states().slice(-1), [5], JSON.stringify(files));
    assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync"), [[true]]);
  }
  const empty = await phasePage(t, []);
  assert.strictEqual(empty.element("pageInstrText").find(".summarylist").length, 0, "no list without lines");
  assert.ok(empty.text("pageInstrText").includes(EN.progress_info_readytogo));
});

test("a list that cannot be read is logged and leaves the run standing", async (t) => {
  const page = await syncPage(t, {
    phases: {
      Authenticate: (phase) => phase.window.App.syncMain.runSyncPhases(),
      DeviceInfo: (phase) => phase.window.App.syncMain.processSynclogic({ nofiles: true }),
    },
  });
  await page.waitForLine("-D Error in processSynclogic. e: ");
  page.main().processSynclogic("text");
  assert.strictEqual(page.lines.pop(), "-D Error in processSynclogic. Not an object.");
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync"), []);
  assert.deepStrictEqual(page.runs, ["SelfUpdate", "Authenticate", "DeviceInfo"]);
});

test("each phase owns an equal share of the progress bar", async (t) => {
  const drawn = [];
  const page = await phasePage(t, ["sensors", "routes", "totals", "tests"], {
    Routes: (phase) => {
      phase.window.updateProgressbarStatus = (...args) => drawn.push(args);
      main(phase).updateSyncStatus("Routes", 75);
      done(phase);
    },
  });
  // The phase's own report, then the framework's full share when it is ready.
  assert.deepStrictEqual(drawn.slice(0, 3), [["Routes", 1, 4, 75, 50], ["Routes", 1, 4, 100, 50], ["", 1, 4, 100, 50]]);
  assert.strictEqual(page.main().getSyncIndex(), 4);
});

test("the overall state is an error only for a negative status or a positive failure status; the summary then offers more information", async (t) => {
  const cases = [
    [{ syncStatus: 1 }, 5],
    [{ syncStatus: 1, syncFailStatus: 1 }, 6],
    [{ syncStatus: -1 }, 6],
  ];
  for (const [result, overall] of cases) {
    const page = await phasePage(t, ["sensors", "totals"], {
      Sensors: (phase) => {
        Object.assign(phase, { showInSummary: true, finishText: "<b>Sensors</b> done" }, result);
        if (overall === 6) phase.moreInfoText = "sensor <i>S1</i> failed";
        done(phase);
      },
    });
    assert.deepStrictEqual(page.states().slice(-1), [overall], JSON.stringify(result));
    const summary = page.element("pageInstrText");
    assert.strictEqual(summary.find(".summarylist li").html(), "<b>Sensors</b> done");
    const link = summary.find(".link");
    assert.strictEqual(link.length, overall === 6 ? 1 : 0);
    if (overall === 6) {
      assert.ok(summary.text().includes(EN.progress_info_syncproblems));
      link.click();
      await page.waitForCall("SLOT_showQuickDialog");
      const [type, html] = page.bridge.callsOf("SLOT_showQuickDialog")[0];
      assert.strictEqual(type, 1);
      assert.ok(html.includes("<p>sensor <i>S1</i> failed</p>"), html);
    }
  }
});

test("a postponed update moves to the end of the list and runs again when its turn comes, at once when it was last", async (t) => {
  const cases = [
    [["fwupdate", "sensors", "totals"], ["Fwupdate", "Sensors", "Totals", "Fwupdate"]],
    [["sensors", "apkupdate"], ["Sensors", "Apkupdate", "Apkupdate"]],
  ];
  for (const [files, ran] of cases) {
    const runs = {};
    // Postponed by the user the first time, installed the second.
    const update = (phase) => {
      runs[phase.name] = (runs[phase.name] || 0) + 1;
      main(phase).fwUpdCheckStatus = runs[phase.name] === 1 ? 2 : 1;
      done(phase);
    };
    const page = await phasePage(t, files, { Fwupdate: update, Apkupdate: update });
    assert.deepStrictEqual(page.runs.slice(3), ran, JSON.stringify(files));
    assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync"), [[true]]);
    assert.strictEqual(page.main().fwUpdCheckStatus, 0, "not checked again after the sync");
  }
});

test("after a firmware update the list runs a second time and the first run's summary is shown", async (t) => {
  let deviceInfoRuns = 0;
  let secondRun = false;
  const page = await phasePage(t, [], {
    DeviceInfo: (phase) => {
      deviceInfoRuns++;
      main(phase).processSynclogic({ files: deviceInfoRuns === 1 ? ["fwupdate"] : ["sensors"] });
    },
    Fwupdate: (phase) => {
      Object.assign(phase, { showInSummary: true, finishText: "Firmware updated" });
      main(phase).runPostSyncProcess = true;
      done(phase);
    },
    Sensors: (phase) => {
      Object.assign(phase, { showInSummary: true, finishText: "Sensors again" });
      secondRun = main(phase).postFWsyncOnGoing;
      done(phase);
    },
  });
  assert.strictEqual(secondRun, true);
  assert.deepStrictEqual(page.runs.slice(2), ["DeviceInfo", "Fwupdate", "DeviceInfo", "Sensors"]);
  assert.strictEqual(page.bridge.callsOf("SLOT_startSync").length, 2, "sync mode again for the second run");
  const summary = page.text("pageInstrText");
  assert.ok(summary.includes("Firmware updated") && !summary.includes("Sensors again"), summary);
  assert.strictEqual(page.main().postFWsyncOnGoing, false);
});

test("a missing phase script is fetched from the page's own server and run as a script; another origin is refused", async (t) => {
  const script = "function Totals() { this.name = 'Totals'; }\nTotals.prototype.runSyncPhase = function () {};\n";
  const page = await syncPage(t, {
    missingPhases: ["Totals"],
    routes: { "/sync/totals.js": { type: "text/plain", body: script } },
  });
  await page.waitForCall("SLOT_showDialog");
  const [request] = page.requestsTo("/sync/");
  assert.strictEqual(request.url, "/sync/totals.js");
  assert.match(request.headers.accept, /javascript/);
  assert.strictEqual(page.evaluate("typeof Totals"), "function", "run although not served as a script");

  // A base address elsewhere would send the request to another server.
  page.evaluate("delete window.Totals; $('head').prepend('<base href=\"http://127.0.0.2:9/\">')");
  const main = page.main();
  main.fetchPhaseScript(main.phases[10], main.phases.map(() => true));
  assert.strictEqual(page.requestsTo("/sync/").length, 1);
  assert.ok(page.lines.includes("-D Phase scripts come from the page's own server only: ../sync/totals.js"));
  assert.deepStrictEqual(page.states().pop(), 6);
});
