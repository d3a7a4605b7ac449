"use strict";
const test = require("node:test");
const assert = require("node:assert");
const crypto = require("node:crypto");
const { startStandins, request } = require("../pages/standins");
const { es2015Error } = require("../pages/es2015");
const { fakeDevice, uploadingEndpoint, pageWithPhases } = require("./phase_fixture");

// The page framework's phase table: p_name, obj_name, in table order.
const PHASES = [
  ["authenticate", "Authenticate"], ["selfupdate", "SelfUpdate"], ["device_info", "DeviceInfo"],
  ["user_settings", "UserSettings"], ["exercises", "Exercises"], ["activities", "Activities"],
  ["sensors", "Sensors"], ["sport_profiles", "SportProfiles"], ["training_targets", "TrainingTargets"],
  ["routes", "Routes"], ["totals", "Totals"], ["fwupdate", "Fwupdate"], ["first_time_use", "FirstTimeUse"],
  ["sports", "Sports"], ["tests", "Tests"], ["histories", "Histories"], ["agps", "Agps"],
  ["languages", "Languages"], ["apkupdate", "Apkupdate"], ["maps", "Maps"], ["downloads", "Downloads"],
  ["resetsync", "ResetSync"], ["physical_info", "PhysicalInfo"], ["awards", "Awards"],
];

let standins;
const scripts = {};
test.before(async () => {
  standins = await startStandins([]);
  for (const [name] of PHASES) {
    const reply = await request(standins.contenturl + "/sync/" + name + ".js");
    assert.strictEqual(reply.status, 200, name);
    scripts[name] = reply.body.toString();
  }
});
test.after(() => standins.stop());

test("each of the 24 phase scripts is ES2015 and credited to its own row only", () => {
  for (const [name, objName] of PHASES) {
    assert.strictEqual(es2015Error(scripts[name]), "", name);
    const credited = PHASES.find(([, obj]) => scripts[name].includes("function " + obj));
    assert.strictEqual(credited[1], objName, name + " is credited to " + credited[1]);
  }
});

test("constructing every phase as a probe, without endpoints, calls nothing", async () => {
  const page = await pageWithPhases(PHASES.map(([name]) => scripts[name]));
  for (const [, objName] of PHASES) {
    const phase = new page.window[objName]();
    assert.strictEqual(typeof phase.runSyncPhase, "function", objName);
    assert.strictEqual(phase.name, objName);
  }
  assert.deepStrictEqual(page.App.syncMain.calls, []);
  assert.deepStrictEqual(page.errors, []);
});

test("the uploading phases put the device's exercises, daily activity and settings on the web service", async () => {
  const files = {
    "/U/0/20240101/E/101530/BASE.BPB": crypto.randomBytes(300),
    "/U/0/20240101/E/101530/SAMPLES.BPB": crypto.randomBytes(5000),
    "/U/0/20240102/E/073000/BASE.BPB": crypto.randomBytes(120),
    "/U/0/20240102/E/073000/SAMPLES.BPB": crypto.randomBytes(700),
    "/U/0/20240102/E/181500/BASE.BPB": crypto.randomBytes(150),
    "/U/0/20240102/E/181500/SAMPLES.BPB": crypto.randomBytes(900),
    "/U/0/20240101/ACT/ASAMPL0.BPB": crypto.randomBytes(800),
    "/U/0/20240102/ACT/ASAMPL0.BPB": crypto.randomBytes(900),
    "/U/0/20240102/DSUM/DSUM.BPB": crypto.randomBytes(50),
    "/U/0/S/UDEVSET.BPB": crypto.randomBytes(64),
    "/U/0/S/PHYSDATA.BPB": crypto.randomBytes(40),
  };
  const expected = {
    exercises: { "exercises/20240101/E/101530/BASE.BPB": "/U/0/20240101/E/101530/BASE.BPB",
      "exercises/20240101/E/101530/SAMPLES.BPB": "/U/0/20240101/E/101530/SAMPLES.BPB",
      "exercises/20240102/E/073000/BASE.BPB": "/U/0/20240102/E/073000/BASE.BPB",
      "exercises/20240102/E/073000/SAMPLES.BPB": "/U/0/20240102/E/073000/SAMPLES.BPB",
      "exercises/20240102/E/181500/BASE.BPB": "/U/0/20240102/E/181500/BASE.BPB",
      "exercises/20240102/E/181500/SAMPLES.BPB": "/U/0/20240102/E/181500/SAMPLES.BPB" },
    activities: { "activities/20240101/ACT/ASAMPL0.BPB": "/U/0/20240101/ACT/ASAMPL0.BPB",
      "activities/20240102/ACT/ASAMPL0.BPB": "/U/0/20240102/ACT/ASAMPL0.BPB" },
    user_settings: { "settings/UDEVSET.BPB": "/U/0/S/UDEVSET.BPB", "settings/PHYSDATA.BPB": "/U/0/S/PHYSDATA.BPB" },
  };
  // The summary lines, in English, with the count where the text has one:
  // three training sessions of two files each.
  const lines = { exercises: "Training sessions synced: 3", activities: "Daily activity synced",
    user_settings: "User settings synced" };
  const userBase = standins.remoteurl + "/users/1000/";
  for (const [name, uploads] of Object.entries(expected)) {
    const page = await pageWithPhases([scripts[name]]);
    const objName = PHASES.find(([p]) => p === name)[1];
    const phase = new page.window[objName](fakeDevice(files), uploadingEndpoint(standins, userBase));
    phase.runSyncPhase();
    assert.strictEqual(await page.App.syncMain.finished, "syncPhaseReady", name);
    assert.strictEqual(phase.syncStatus, 0);
    assert.strictEqual(phase.finishText, lines[name]);
    const received = (await standins.control("GET", "uploads")).json();
    for (const [remote, device] of Object.entries(uploads)) {
      const upload = received.filter((u) => u.path === "/v2/users/1000/" + remote).pop();
      assert.ok(upload, remote + " arrived");
      assert.strictEqual(upload.method, "PUT");
      assert.strictEqual(upload.content_type, "application/x-protobuf");
      assert.strictEqual(upload.sha256, crypto.createHash("sha256").update(files[device]).digest("hex"), remote);
    }
    const progress = page.App.syncMain.callsOf("updateSyncStatus").map((a) => a[1]);
    assert.deepStrictEqual(progress.slice(-1), [100], name + " ends its share of the bar full");
  }
});

test("the sport-profile phase writes what the web service holds for the user onto the device, or nothing", async () => {
  const base = standins.remoteurl + "/users/1000/";
  const put = (path, body, type) => request(base + path, {
    method: "PUT", body, headers: { Authorization: standins.basicAuth, "Content-Type": type },
  });
  const page = await pageWithPhases([scripts.sport_profiles]);
  const files = {};
  const none = new page.window.SportProfiles(fakeDevice(files), uploadingEndpoint(standins, base));
  none.runSyncPhase();
  assert.strictEqual(await page.App.syncMain.finished, "syncPhaseReady");
  assert.strictEqual(none.finishText, "Sport profiles synced: 0");

  const profile = crypto.randomBytes(700);
  const held = JSON.stringify({ files: { "PROFILE1.BPB": profile.toString("base64") } });
  assert.strictEqual((await put("sport-profiles.json", Buffer.from(held), "application/json")).status, 201);
  const again = await pageWithPhases([scripts.sport_profiles]);
  const phase = new again.window.SportProfiles(fakeDevice(files), uploadingEndpoint(standins, base));
  phase.runSyncPhase();
  assert.strictEqual(await again.App.syncMain.finished, "syncPhaseReady");
  assert.strictEqual(phase.finishText, "Sport profiles synced: 1");
  assert.ok(files["/U/0/SP/PROFILE1.BPB"].equals(profile));
});

test("a user without a settings folder has nothing to upload; other device failures end in the error dialog", async () => {
  const empty = await pageWithPhases([scripts.user_settings]);
  const nothing = new empty.window.UserSettings(fakeDevice({}), uploadingEndpoint(standins, "unused"));
  nothing.runSyncPhase();
  assert.strictEqual(await empty.App.syncMain.finished, "syncPhaseReady");
  assert.strictEqual(nothing.finishText, "User settings synced");

  const broken = await pageWithPhases([scripts.exercises]);
  const device = fakeDevice({ "/U/0/20240101/E/101530/BASE.BPB": Buffer.from("x") });
  device.read = (p, obj, success, error) => error("", "FILE_OPERATION_FAILED, GENERAL_ERROR", "");
  const phase = new broken.window.Exercises(device, uploadingEndpoint(standins, "unused"));
  phase.runSyncPhase();
  assert.strictEqual(await broken.App.syncMain.finished, "errorCase");
  assert.deepStrictEqual(broken.App.Common.parsed, [["local", "FILE_OPERATION_FAILED, GENERAL_ERROR"]]);
  assert.strictEqual(phase.syncStatus, -1);
  assert.strictEqual(phase.syncFailStatus, 1);
});

test("a refused upload ends in the error dialog with the remote reply's texts", async () => {
  const page = await pageWithPhases([scripts.activities]);
  const device = fakeDevice({ "/U/0/20240101/ACT/ASAMPL0.BPB": Buffer.from("x") });
  const phase = new page.window.Activities(device, uploadingEndpoint(standins, standins.remoteurl + "/elsewhere/"));
  phase.runSyncPhase();
  assert.strictEqual(await page.App.syncMain.finished, "errorCase");
  assert.deepStrictEqual(page.App.Common.parsed, [["remote", 404]]);
});

test("the authentication phase logs in by stored credentials or by the long poll, then runs the phases", async () => {
  for (const [user, password, path] of [["u", "p", "runSyncWithLogin"], ["", "", "startLoginSso"], ["u", "", "startLoginSso"]]) {
    const page = await pageWithPhases([scripts.authenticate], { getUsername: () => user, getPassword: () => password });
    const phase = new page.window.Authenticate();
    assert.match(phase.secretToken, /^[0-9a-f]{32}$/);
    assert.notStrictEqual(phase.secretToken, phase.publicToken);
    phase.runSyncPhase();
    assert.strictEqual(await page.App.syncMain.finished, path, user + "/" + password);
    const getUserId = phase.getUserId;
    getUserId();
    assert.strictEqual(page.App.syncMain.callsOf("runSyncPhases").length, 1);
  }
});

test("the device-information phase hands the content server's phase list on, or ends in the error dialog", async () => {
  const list = { files: ["user_settings", "exercises", "activities"] };
  const found = await pageWithPhases([scripts.device_info], { findSyncResource: (name, cont) => cont(list, "success", {}) });
  new found.window.DeviceInfo().runSyncPhase();
  assert.strictEqual(await found.App.syncMain.finished, "processSynclogic");
  assert.deepStrictEqual(found.App.syncMain.callsOf("processSynclogic"), [[list]]);

  const missing = await pageWithPhases([scripts.device_info]);
  new missing.window.DeviceInfo().runSyncPhase();
  assert.strictEqual(await missing.App.syncMain.finished, "errorCase");
  assert.deepStrictEqual(missing.App.Common.parsed, [["remote", 404]]);
});

test("the content server's phase list names phases of the table", async () => {
  const logic = (await request(standins.contenturl + "/sync/synclogic.json")).json();
  const names = PHASES.map(([p]) => p);
  assert.ok(logic.files.length > 0);
  for (const name of logic.files) assert.ok(names.includes(name), name);
});
