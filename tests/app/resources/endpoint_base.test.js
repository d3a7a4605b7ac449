"use strict";
// The endpoint base: which replies belong to the waiting request, and where
// each reply goes (caller, error dialog).
const test = require("node:test");
const assert = require("node:assert");
const { endpointPage, plain, CONTENT_BASE, REMOTE_BASE } = require("./endpoint_page");

const DEVICE_FILE = "/U/0/ID.BPB";

test("letThrough: content server replies pass, web replies must match a remote request, the rest passes", async () => {
  const page = await endpointPage();
  const endpoint = new page.App.RemoteEndpoint(REMOTE_BASE);
  const cases = [
    // waitForResponse, request, reply, let through
    [1, REMOTE_BASE + "/time/0", CONTENT_BASE + "/ui/progress.html", true],
    [0, DEVICE_FILE, CONTENT_BASE + "/tr/translations_en.json", true],
    [1, "", REMOTE_BASE + "/a", true],
    [1, REMOTE_BASE + "/a", "", true],
    [1, REMOTE_BASE + "/a", REMOTE_BASE + "/a", true],
    [1, REMOTE_BASE + "/a", REMOTE_BASE + "/b", false],
    [0, DEVICE_FILE, REMOTE_BASE + "/a", false],
    [0, DEVICE_FILE, "/U/0/OTHER.BPB", true],
    [1, REMOTE_BASE + "/a", DEVICE_FILE, true],
  ];
  for (const [wait, request, reply, expected] of cases) {
    page.bridge.variables.requesturl = "earlier";
    page.bridge.variables.replyurl = "earlier";
    endpoint.waitForResponse = wait;
    const label = `${wait} ${request} <- ${reply}`;
    assert.strictEqual(endpoint.letThrough(request, reply), expected, label);
    // A reply that is not let through keeps the request waiting for its own.
    const rearmed = expected ? ["earlier", "earlier"] : [request, ""];
    assert.deepStrictEqual([page.variable("requesturl"), page.variable("replyurl")], rearmed, label);
  }
});

test("setDataType: jQuery data type by content type", async () => {
  const page = await endpointPage();
  const endpoint = new page.App.EndPoint("/");
  const cases = [
    ["application/x-kelvo-map", "text"], ["application/x-protobuf", "text"], ["text/html", "html"],
    ["application/json", "json"], ["application/xml", "xml"], ["image/png", "text"],
    ["application/json; charset=utf-8", "text"], [undefined, "text"],
  ];
  for (const [type, expected] of cases) assert.strictEqual(endpoint.setDataType(type), expected, String(type));
});

// Starts one request of the given kind; returns what the native side does
// when it answers: records the reply's address and raises the signal.
function startRequest(page, kind, caller, callbacks) {
  const { App, bridge } = page;
  if (kind === "device read") {
    new App.LocalEndpoint("/U/0").read("ID.BPB", caller, callbacks.success, callbacks.error, "application/x-protobuf", true);
    return (signal, args) => bridge[signal].emit(...args);
  }
  if (kind === "device write") {
    new App.LocalEndpoint("/U/0").write("ID.BPB", caller, callbacks.success, callbacks.error, "application/x-protobuf", "QUJD", true);
    return (signal, args) => bridge[signal].emit(...args);
  }
  const address = REMOTE_BASE + "/users/1000/exercises/1";
  new App.RemoteEndpoint(REMOTE_BASE).read("users/1000/exercises/1", caller, callbacks.success, callbacks.error,
    "application/x-protobuf", "application/x-protobuf");
  return (signal, args) => {
    bridge.variables.replyurl = address;
    bridge[signal].emit(...args);
  };
}

test("replies reach the caller, except device loss and lost web access, which open the error dialog", async () => {
  const page = await endpointPage();
  const { App, bridge } = page;
  App.syncMain.authenticateObj = { name: "Authenticate" };
  const phase = { name: "Exercises" };
  const login = { name: "Authenticate" };
  const notFound = "FILE_OR_DIR_NOT_FOUND, FILE_OPERATION_FAILED";
  const lost = "FILE_OPERATION_FAILED, TC_CONNECTION_LOST";
  const dialog = (parser, status, errorCaseArgs) => [[parser, parser === "parseLocalReply" ? [status] : [status, ""]],
    ["errorCase", errorCaseArgs]];
  const cases = [
    // request, caller, signal and its arguments, what follows
    ["device read", phase, "SIGNAL_fileRead", ["QUJD", "OK", ""], [["success", ["QUJD", "OK", ""]]]],
    ["device read", phase, "SIGNAL_fail", ["", notFound, ""], [["error", ["", notFound, ""]]]],
    ["device read", phase, "SIGNAL_fail", ["", lost, ""], dialog("parseLocalReply", lost, ["", lost])],
    ["device read", phase, "SIGNAL_fileRead", ["QUJD", "OK, TC_BUSY", ""],
      dialog("parseLocalReply", "OK, TC_BUSY", ["", "OK, TC_BUSY"])],
    ["device write", phase, "SIGNAL_fileWritten", ["", "OK", ""], [["success", ["", "OK", ""]]]],
    ["device write", phase, "SIGNAL_fail", ["", "TC_NOT_FOUND", ""], dialog("parseLocalReply", "TC_NOT_FOUND", ["", "TC_NOT_FOUND"])],
    ["binary read", phase, "SIGNAL_fileRead", ["Zm9v", "200", ""], [["success", ["Zm9v", "200", ""]]]],
    ["binary read", phase, "SIGNAL_fail", ["", "404", ""], [["error", ["", "404", ""]]]],
    ["binary read", phase, "SIGNAL_fail", ["", "401", ""], dialog("parseRemoteReply", "401", ["", "401", "401"])],
    ["binary read", phase, "SIGNAL_fail", ["", "502", ""], dialog("parseRemoteReply", "502", ["", "502", "502"])],
    ["binary read", phase, "SIGNAL_fail", ["", "0", ""], dialog("parseRemoteReply", "0", ["", "0", "0"])],
    ["binary read", login, "SIGNAL_fail", ["", "401", ""], [["error", ["", "401", ""]]]],
  ];
  for (const [kind, caller, signal, args, expected] of cases) {
    page.events.length = 0;
    const answer = startRequest(page, kind, caller, page.callbacks());
    answer(signal, args);
    const label = `${kind} by ${caller.name}: ${signal} ${args[1]}`;
    assert.deepStrictEqual(plain(page.events), expected, label);
    // The request is over: its handlers are gone and nothing is awaited.
    for (const name of ["SIGNAL_fileRead", "SIGNAL_fileWritten", "SIGNAL_fail"]) {
      assert.strictEqual(bridge[name].connections.length, 0, label + ": " + name);
    }
    assert.strictEqual(page.variable("requesturl"), "", label);
  }
});

test("a caller whose failure callback is the error case gets the remote reply's texts chosen first", async () => {
  const page = await endpointPage();
  const answer = startRequest(page, "binary read", { name: "DeviceInfo" },
    { success: page.callbacks().success, error: page.App.syncMain.errorCase });
  answer("SIGNAL_fail", ["", "404", ""]);
  assert.deepStrictEqual(plain(page.events), [["parseRemoteReply", ["404", ""]], ["errorCase", ["", "404", "404"]]]);
});

test("a web reply with another address is dropped, and the awaited reply arriving later is handled", async () => {
  const page = await endpointPage();
  const { bridge } = page;
  const endpoint = new page.App.RemoteEndpoint(REMOTE_BASE);
  const { success, error } = page.callbacks();
  endpoint.read("time/60?timeUnit=minute", { name: "Authenticate" }, success, error, "application/x-json");
  assert.strictEqual(page.variable("requesturl"), REMOTE_BASE + "/time/60?timeUnit=minute");

  bridge.variables.replyurl = REMOTE_BASE + "/logout";
  bridge.SIGNAL_fail.emit("", "404", "");
  assert.deepStrictEqual(page.events, []);
  assert.deepStrictEqual(page.logged("-D >").concat(page.logged("-D <")), ["-D > /v2/time/60", "-D < /v2/logout"]);
  assert.strictEqual(page.logged("-D Request and response urls do not mach. Forget response..").length, 1);
  assert.strictEqual(bridge.SIGNAL_fail.connections.length, 1, "still waiting");
  assert.strictEqual(bridge.SIGNAL_fileRead.connections.length, 1, "still waiting");

  // The query part never counts.
  bridge.variables.replyurl = REMOTE_BASE + "/time/60?timeUnit=hour";
  bridge.SIGNAL_fail.emit("", "404", "");
  assert.deepStrictEqual(plain(page.events), [["error", ["", "404", ""]]]);
  assert.strictEqual(bridge.SIGNAL_fail.connections.length, 0);
});

test("a device failure is dropped while the last web reply was the web service's, not while it was the content server's", async () => {
  const page = await endpointPage();
  const { bridge } = page;
  const local = new page.App.LocalEndpoint("/U/0");
  const { success, error } = page.callbacks();
  local.read("ID.BPB", { name: "UserSettings" }, success, error, "application/x-protobuf", true);

  bridge.variables.replyurl = REMOTE_BASE + "/users/1000/";
  bridge.SIGNAL_fail.emit("", "FILE_OPERATION_FAILED", "");
  assert.deepStrictEqual(page.events, []);
  bridge.variables.replyurl = CONTENT_BASE + "/img/kelvoz910.png";
  bridge.SIGNAL_fail.emit("", "FILE_OPERATION_FAILED", "");
  assert.deepStrictEqual(plain(page.events), [["error", ["", "FILE_OPERATION_FAILED", ""]]]);

  // A success always matches its request.
  page.events.length = 0;
  local.read("ID.BPB", { name: "UserSettings" }, success, error, "application/x-protobuf", true);
  bridge.variables.replyurl = REMOTE_BASE + "/users/1000/";
  bridge.SIGNAL_fileRead.emit("QUJD", "OK", "");
  assert.deepStrictEqual(plain(page.events), [["success", ["QUJD", "OK", ""]]]);
});
