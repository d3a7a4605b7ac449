"use strict";
// The local endpoint: device and offline files through the bridge.
const test = require("node:test");
const assert = require("node:assert");
const { endpointPage, plain } = require("./endpoint_page");

const PHASE = { name: "Exercises" };

test("paths: relative ones join the base, absolute ones stay; the request address is noted for device reads and writes", async () => {
  const page = await endpointPage({ bridgeOptions: { answers: { SLOT_hasOfflineFile: true } } });
  const { App, bridge } = page;
  const local = new App.LocalEndpoint("/U/0");
  const offline = new App.LocalEndpoint("resources");
  const { success, error } = page.callbacks();
  const cases = [
    // operation, bridge slot and its first argument, "requesturl" afterwards
    [() => local.read("ID.BPB", PHASE, success, error, "application/x-protobuf"), "SLOT_readFromLocal", "/U/0/ID.BPB", "/U/0/ID.BPB"],
    [() => local.read("/DEVICE.BPB", PHASE, success, error, "application/x-protobuf"), "SLOT_readFromLocal", "/DEVICE.BPB", "/DEVICE.BPB"],
    [() => local.write("/U/0/", PHASE, success, error, "application/x-protobuf", "QQ=="), "SLOT_writeToLocal", "/U/0/", "/U/0/"],
    [() => local.write("S/PREFS.BPB", PHASE, success, error, "application/x-protobuf", "QQ=="), "SLOT_writeToLocal", "/U/0/S/PREFS.BPB", "/U/0/S/PREFS.BPB"],
    [() => offline.readOfflineFile("ui/settings.html", PHASE, success, error, "text/html"), "SLOT_readOfflineFile", "resources/ui/settings.html", ""],
    [() => offline.readOfflineFile("qrc:/resources/tr/x.json", PHASE, success, error, "text/html"), "SLOT_readOfflineFile", "qrc:/resources/tr/x.json", ""],
    [() => local.writeOfflineFile("map.bin", PHASE, success, error, "application/x-kelvo-map", "QQ=="), "SLOT_writeOfflineFile", "/U/0/map.bin", ""],
    [() => local.getDailyEntries(PHASE, success, "/[YYYYMMDD]/E"), "SLOT_getDailyEntries", "/U/0/[YYYYMMDD]/E", ""],
    [() => local.getCalendarEntries(PHASE, success, "U/0", "YYYYWW", ".*"), "SLOT_getCalendarEntries", "U/0", ""],
    [() => local.getSubdirs(PHASE, success, "/U/0/E"), "SLOT_getSubdirs", "/U/0/E", ""],
    [() => local.createDir(PHASE, success, error, "20240101"), "SLOT_createDir", "/U/0/20240101", ""],
  ];
  for (const [operation, slot, argument, requestUrl] of cases) {
    bridge.calls.length = 0;
    bridge.variables.requesturl = "";
    operation();
    const calls = bridge.callsOf(slot);
    assert.strictEqual(calls.length, 1, slot + " " + argument);
    assert.strictEqual(calls[0][0], argument, slot);
    assert.strictEqual(page.variable("requesturl"), requestUrl, slot + " " + argument);
  }
});

test("a device write sends the page's Base64 text for protobuf and the native buffer for every other type", async () => {
  const cases = [
    // content type, bridge lacks SLOT_writeToLocal, expected call
    ["application/x-protobuf", false, ["SLOT_writeToLocal", ["/U/0/ID.BPB", "QUJD", "false", false]]],
    ["application/x-kelvo-image", false, ["SLOT_writeToLocal", ["/U/0/ID.BPB", "QUJD", "false", true]]],
    ["application/x-json", false, ["SLOT_writeToLocal", ["/U/0/ID.BPB", "QUJD", "false", true]]],
    ["application/x-protobuf", true, ["SLOT_write", ["/U/0/ID.BPB", "QUJD", "false"]]],
  ];
  for (const [type, old, [slot, args]] of cases) {
    const without = old ? ["SLOT_writeToLocal"] : [];
    const page = await endpointPage({ bridgeOptions: { without } });
    const { success, error } = page.callbacks();
    new page.App.LocalEndpoint("/U/0").write("ID.BPB", PHASE, success, error, type, "QUJD", false, 1, 3);
    assert.deepStrictEqual(page.bridge.callsOf(slot), [args], type);
  }
});

test("a device read on a bridge that only has the older slot name uses it", async () => {
  const page = await endpointPage({ bridgeOptions: { without: ["SLOT_readFromLocal"] } });
  const { success, error } = page.callbacks();
  new page.App.LocalEndpoint("/U/0").read("ID.BPB", PHASE, success, error, "application/x-protobuf");
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_read"), [["/U/0/ID.BPB", "true"]]);
});

test("an offline read without a file in the application folder reads the built-in copy, taking status 0 with a text as found", async () => {
  const cases = [
    // what jQuery answers, what follows
    [{ ok: ["<p>settings</p>", "success"] }, [["success", ["<p>settings</p>", "success", "<object>"]]]],
    [{ fail: { status: 0, responseText: "{\"a\": 1}" } }, [["success", ["{\"a\": 1}", "success", "<object>"]]]],
    [{ fail: { status: 0, responseText: "" } }, [["errorCase", ["<object>", "error", "thrown"]]]],
    [{ fail: { status: 404, responseText: "not found" } }, [["errorCase", ["<object>", "error", "thrown"]]]],
  ];
  for (const [answer, expected] of cases) {
    const page = await endpointPage();
    const requests = [];
    page.window.jQuery.ajax = (options) => {
      requests.push({ url: options.url, dataType: options.dataType });
      if (answer.ok) options.success(answer.ok[0], answer.ok[1], {});
      else options.error(answer.fail, "error", "thrown");
    };
    const { success, error } = page.callbacks();
    new page.App.LocalEndpoint("resources").readOfflineFile("tr/translations_en.json", PHASE, success, error, "application/json");
    assert.deepStrictEqual(page.bridge.callsOf("SLOT_hasOfflineFile"), [["resources/tr/translations_en.json"]]);
    assert.deepStrictEqual(page.bridge.callsOf("SLOT_readOfflineFile"), []);
    assert.deepStrictEqual(requests, [{ url: "qrc:/resources/tr/translations_en.json", dataType: "json" }]);
    assert.deepStrictEqual(plain(page.events), expected, JSON.stringify(answer));
  }
});

test("an offline read of a file in the application folder is answered by the bridge like a device read", async () => {
  const page = await endpointPage({ bridgeOptions: { answers: { SLOT_hasOfflineFile: true } } });
  const { success, error } = page.callbacks();
  new page.App.LocalEndpoint("resources").readOfflineFile("ui/settings.html", PHASE, success, error, "text/html", false);
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_readOfflineFile"), [["resources/ui/settings.html", "false"]]);
  page.bridge.SIGNAL_fileRead.emit("<p>settings</p>", "OK", "");
  assert.deepStrictEqual(plain(page.events), [["success", ["<p>settings</p>", "OK", ""]]]);
});

test("only a map download can be copied to the device; any other type is refused instead of waiting for ever", async () => {
  const page = await endpointPage();
  const local = new page.App.LocalEndpoint("/U/0");
  const { success, error } = page.callbacks();
  local.writeOfflineFileToTC("/MAPS/1.MAP", PHASE, success, error, "application/x-kelvo-map", "", true);
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_writeOfflineFileToTC"), [["/MAPS/1.MAP", "", "true", "application/x-kelvo-map"]]);
  page.bridge.SIGNAL_fileWritten.emit("", "OK", "");
  assert.deepStrictEqual(plain(page.events), [["success", ["", "OK", ""]]]);

  page.events.length = 0;
  local.writeOfflineFileToTC("/MAPS/1.MAP", PHASE, success, error, "application/x-protobuf", "QQ==", true);
  assert.deepStrictEqual(page.events, [], "answered after the call returned");
  await page.settle();
  assert.strictEqual(page.bridge.callsOf("SLOT_writeOfflineFileToTC").length, 1, "no second call");
  assert.deepStrictEqual(plain(page.events), [["error", ["", "INVALID_PARAMETER", ""]]]);
});

test("listings answer their list; a failed one an empty list; device loss opens the error dialog", async () => {
  const listings = [
    ["getSubdirs", "SIGNAL_returnSubdirs", "SLOT_disconnectGetSubdirsSignals", (l, fn) => l.getSubdirs(PHASE, fn, "E")],
    ["getSubdirsWithoutFile", "SIGNAL_returnSubdirs", "SLOT_disconnectGetSubdirsSignals",
      (l, fn) => l.getSubdirsWithoutFile(PHASE, fn, "E", "ID.BPB")],
    ["getDailySubdirsWithoutFile", "SIGNAL_returnSubdirs", "SLOT_disconnectGetSubdirsSignals",
      (l, fn) => l.getDailySubdirsWithoutFile(PHASE, fn, "[YYYYMMDD]/E/[SUBDIR]", "ID.BPB")],
    ["getDailyEntries", "SIGNAL_returnDailyEntries", "SLOT_disconnectGetDailyEntriesSignals",
      (l, fn) => l.getDailyEntries(PHASE, fn, "[YYYYMMDD]/ACT")],
    ["getCalendarEntries", "SIGNAL_returnCalendarEntries", "SLOT_disconnectGetCalendarEntriesSignals",
      (l, fn) => l.getCalendarEntries(PHASE, fn, "/U/0", "YYYYMMDD", "^\\d{8}/E/")],
  ];
  const answers = [
    [["20240101/E/101010", "20240101/E/121212"], "OK", [["list", [["20240101/E/101010", "20240101/E/121212"]]]]],
    [[], "FILE_OR_DIR_NOT_FOUND, FILE_OPERATION_FAILED", [["list", [[]]]]],
    [[], "TC_CONNECTION_LOST", [["parseLocalReply", ["TC_CONNECTION_LOST"]], ["errorCase", ["", "TC_CONNECTION_LOST"]]]],
  ];
  for (const [name, signal, removal, start] of listings) {
    for (const [list, flags, expected] of answers) {
      const page = await endpointPage();
      start(new page.App.LocalEndpoint("/U/0"), page.callbacks("list").success);
      page.bridge[signal].emit(list, flags);
      assert.deepStrictEqual(plain(page.events).map(([n, a]) => [n.replace("listsuccess", "list"), a]), expected, name + " " + flags);
      assert.deepStrictEqual(page.bridge.callsOf(removal), [[]], name);
    }
  }
});

test("a daily listing without the date marker calls no slot and answers an empty list after returning", async () => {
  const page = await endpointPage();
  const local = new page.App.LocalEndpoint("/U/0");
  const { success } = page.callbacks();
  local.getDailyEntries(PHASE, success, "E");
  local.getDailySubdirsWithoutFile(PHASE, success, "/U/0/YYYYMMDD/ACT", "ID.BPB");
  assert.deepStrictEqual(page.events, []);
  await page.settle();
  assert.deepStrictEqual(plain(page.events), [["success", [[]]], ["success", [[]]]]);
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_getDailyEntries"), []);
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_getDailySubdirsWithoutFile"), []);
  assert.strictEqual(page.logged("Local.getDaily fail, Could not find ").length, 2);
});

test("entry operations answer the signal's two values to success or failure, through their removal slot", async () => {
  const operations = [
    // name, success signal, removal slot, start
    ["createDir", "SIGNAL_dirCreated", "SLOT_disconnectDirSignals", (l, cb) => l.createDir(PHASE, cb.success, cb.error, "NEW")],
    ["removeEntries", "SIGNAL_entriesRemoved", "SLOT_disconnectRemoveSignals", (l, cb) => l.removeEntries(PHASE, cb.success, cb.error, ["A"])],
    ["getEntries", "SIGNAL_entriesReceived", "SLOT_disconnectEntriesSignal", (l, cb) => l.getEntries(PHASE, cb.success, cb.error, "S")],
    ["cleanupDisk", "SIGNAL_cleanupDone", "SLOT_disconnectDirSignals", (l, cb) => l.cleanupDisk(PHASE, cb.success, cb.error, 4096)],
  ];
  const answers = [
    ["success signal", "OK", "success"],
    ["SIGNAL_fail", "FILE_OPERATION_FAILED, DIRECTORY_EXISTS", "error"],
    ["SIGNAL_fail", "TC_NOT_FOUND", "dialog"],
  ];
  for (const [name, signal, removal, start] of operations) {
    for (const [raised, flags, outcome] of answers) {
      const page = await endpointPage();
      start(new page.App.LocalEndpoint("/U/0"), page.callbacks());
      page.bridge[raised === "success signal" ? signal : raised].emit("value", flags, "");
      const expected = outcome === "dialog"
        ? [["parseLocalReply", [flags]], ["errorCase", ["", flags]]]
        : [[outcome, ["value", flags]]];
      assert.deepStrictEqual(plain(page.events), expected, `${name} ${raised} ${flags}`);
      assert.deepStrictEqual(page.bridge.callsOf(removal), [[]], name);
      assert.strictEqual(page.bridge.SIGNAL_fail.connections.length, 0, name);
    }
  }
});

test("getFreeSpace hands the free bytes and flags to its one function, also on failure", async () => {
  const page = await endpointPage();
  const local = new page.App.LocalEndpoint("/U/0");
  const { success } = page.callbacks();
  local.getFreeSpace(PHASE, success);
  page.bridge.SIGNAL_returnFreeSpace.emit(1048576, "OK");
  local.getFreeSpace(PHASE, success);
  page.bridge.SIGNAL_fail.emit("", "GENERAL_ERROR", "");
  assert.deepStrictEqual(plain(page.events), [["success", [1048576, "OK"]], ["success", ["", "GENERAL_ERROR"]]]);
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_disconnectDirSignals"), [[], []]);
});

test("refused entry operations answer INVALID_PARAMETER without touching the device", async () => {
  const cases = [
    // bridge lacks, start
    [[], (l, cb) => l.removeEntries(PHASE, cb.success, cb.error, [])],
    [[], (l, cb) => l.removeEntries(PHASE, cb.success, cb.error, undefined)],
    [[], (l, cb) => l.removeEntries(PHASE, cb.success, cb.error, ["/U/0"])],
    [[], (l, cb) => l.removeEntries(PHASE, cb.success, cb.error, ["20240101/E", "/U/0/"])],
    [[], (l, cb) => l.removeEntries(PHASE, cb.success, cb.error, [""])],
    // The base folder, or one above it, however the entry writes it.
    ...[".", "./", "/U//0", "/U/0/.", "/u/0", "E/..", "E/../..", "/U/0/E/../../..", "/"].map((entry) =>
      [[], (l, cb) => l.removeEntries(PHASE, cb.success, cb.error, ["20240101/E", entry])]),
    [[], (l, cb) => l.removeEntries(PHASE, cb.success, cb.error, ["20240101/E/1,2"])],
    [["SLOT_getEntries"], (l, cb) => l.getEntries(PHASE, cb.success, cb.error, "S")],
    [["SLOT_cleanupDisk"], (l, cb) => l.cleanupDisk(PHASE, cb.success, cb.error, 10)],
  ];
  for (const [without, start] of cases) {
    const page = await endpointPage({ bridgeOptions: { without } });
    start(new page.App.LocalEndpoint("/U/0"), page.callbacks());
    assert.deepStrictEqual(plain(page.events), [["error", ["", "INVALID_PARAMETER"]]], start.toString());
    for (const slot of ["SLOT_removeEntries", "SLOT_getEntries", "SLOT_cleanupDisk"]) {
      assert.deepStrictEqual(page.bridge.callsOf(slot), [], start.toString());
    }
  }
});

test("removeEntries joins relative entries to the base and hands the bridge the whole list", async () => {
  const page = await endpointPage();
  const { success, error } = page.callbacks();
  const list = ["20240101/E/101010", "/U/0/20240102", "20240103//E/./x/../101010"];
  new page.App.LocalEndpoint("/U/0").removeEntries(PHASE, success, error, list);
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_removeEntries").map((args) => Array.from(args[0])),
    [["/U/0/20240101/E/101010", "/U/0/20240102", "/U/0/20240103/E/101010"]], "sent as judged, normalised");
  assert.deepStrictEqual(list, ["20240101/E/101010", "/U/0/20240102", "20240103//E/./x/../101010"],
    "the caller's list is left alone");
});

test("a factory reset is answered when the marked device comes back, or by a failure", async () => {
  const cases = [
    // window's device id, signal and arguments, what follows, FW update handlers removed
    ["00A1B2C3", ["SIGNAL_continueWithDevice", "00A1B2C3", "OK"], [["success", ["00A1B2C3", "OK"]]], true],
    ["", ["SIGNAL_continueWithDevice", "00A1B2C3", "OK"], [["success", ["00A1B2C3", "OK"]]], false],
    ["00A1B2C3", ["SIGNAL_fail", "", "FACTORYRESET_FAILED"], [["error", ["", "FACTORYRESET_FAILED"]]], true],
  ];
  for (const [windowDevice, [signal, ...args], expected, removed] of cases) {
    const page = await endpointPage({ bridgeOptions: { variables: { tcdeviceid: windowDevice } } });
    const { success, error } = page.callbacks();
    new page.App.LocalEndpoint("/U/0").doFactoryReset(PHASE, success, error, true);
    assert.deepStrictEqual(page.bridge.callsOf("SLOT_doFactoryReset"), [[true]]);
    assert.deepStrictEqual(page.events, [], "no answer at once");
    page.bridge[signal].emit(...args, "");
    assert.deepStrictEqual(plain(page.events), expected, signal);
    assert.strictEqual(page.bridge.callsOf("SLOT_disconnectFWUpdateSignals").length, removed ? 1 : 0, signal);
  }
});

test("getFileSize answers the largest size of the known device records", async () => {
  const page = await endpointPage();
  const local = new page.App.LocalEndpoint("/U/0");
  const cases = [["ID.BPB", 51], ["USERID.BPB", 99], ["DGOAL.BPB", 99], ["userid.bpb", undefined]];
  for (const [name, size] of cases) assert.strictEqual(local.getFileSize(name), size, name);
});

test("a request the bridge cannot take ends in the error dialog with the texts of a server error", async () => {
  const boom = () => { throw new Error("bridge gone"); };
  const cases = [
    ["SLOT_readFromLocal", (l, cb) => l.read("ID.BPB", PHASE, cb.success, cb.error, "application/x-protobuf"), "-D Local.Read fail: /U/0/ID.BPB"],
    ["SLOT_writeToLocal", (l, cb) => l.write("ID.BPB", PHASE, cb.success, cb.error, "application/x-protobuf", "QQ=="), "-D Local.Write fail, path: /U/0/ID.BPB"],
    ["SLOT_hasOfflineFile", (l, cb) => l.readOfflineFile("ui/x.html", PHASE, cb.success, cb.error, "text/html"), "-D Local.ReadOffline, path: /U/0/ui/x.html"],
    ["SLOT_writeOfflineFile", (l, cb) => l.writeOfflineFile("m", PHASE, cb.success, cb.error, "x", "QQ=="), "-D Local.WriteOffline fail, path: /U/0/m"],
  ];
  for (const [slot, start, line] of cases) {
    const page = await endpointPage({ bridgeOptions: { answers: { [slot]: boom } } });
    start(new page.App.LocalEndpoint("/U/0"), page.callbacks());
    assert.deepStrictEqual(plain(page.events), [["parseRemoteReply", [500]], ["errorCase", []]], slot);
    assert.strictEqual(page.logged(line).length, 1, line);
  }
});
