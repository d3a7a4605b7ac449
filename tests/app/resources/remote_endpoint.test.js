"use strict";
// The remote endpoint: how each content type is carried, what the page's own
// requests send, and where the application key may go.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { endpointPage, plain, within, CONTENT_BASE, REMOTE_BASE } = require("./endpoint_page");

const PHASE = { name: "Exercises" };
const USER_BASE = "https://users.example:8443/v2/users/1000/";
const KEY = "YXBwOmtleQ==";

// A page whose $.ajax only records its options.
async function capturingPage(bridgeOptions = {}) {
  const page = await endpointPage({ bridgeOptions: Object.assign({
    settings: { remoteurl: REMOTE_BASE, contenturl: CONTENT_BASE, language: "fi" },
    variables: { login_api_encoded_key: KEY, syncUrl: USER_BASE },
  }, bridgeOptions) });
  page.requests = [];
  page.window.jQuery.ajax = (options) => { page.requests.push(options); };
  return page;
}

test("a read goes to the bridge for every type with application/x-, and to jQuery for the others", async () => {
  const address = REMOTE_BASE + "/users/1000/r";
  const cases = [
    // content type, bridge lacks, bridge call (or jQuery data type)
    ["application/x-protobuf", [], ["SLOT_readBinaryFromRemote", [address, "GET", "application/x-protobuf", false, "true"]]],
    ["application/x-json", [], ["SLOT_readBinaryFromRemote", [address, "GET", "application/x-json", false, "true"]]],
    ["application/x-kelvo-sample-data", [], ["SLOT_readBinaryFromRemote", [address, "GET", "application/x-kelvo-sample-data", false, "true"]]],
    ["application/x-kelvo-image", [], ["SLOT_readBinaryFromRemote", [address, "GET", "application/x-kelvo-image", true, "true"]]],
    ["application/x-zip-file", [], ["SLOT_readBinaryFromRemote", [address, "GET", "application/x-zip-file", true, "true"]]],
    ["application/x-ublox-alp", [], ["SLOT_readBinaryFromRemote", [address, "GET", "application/x-ublox-alp", true, "true"]]],
    ["application/x-kelvo-map", [], ["SLOT_downloadFile", [address, "GET", "application/x-kelvo-map", "application/x-kelvo-map", "true"]]],
    ["application/x-kelvo-map", ["SLOT_downloadFile"], ["SLOT_readBinaryFromRemote", [address, "GET", "application/x-kelvo-map", false, "true"]]],
    ["application/json", [], ["jQuery", "json"]],
    ["text/html", [], ["jQuery", "html"]],
    ["application/xml", [], ["jQuery", "xml"]],
    ["text/plain", [], ["jQuery", "text"]],
  ];
  for (const [type, without, [target, expected]] of cases) {
    const page = await capturingPage({ without });
    const { success, error } = page.callbacks();
    new page.App.RemoteEndpoint(REMOTE_BASE).read("users/1000/r", PHASE, success, error, type, "");
    const bridgeCalls = page.bridge.calls.filter((c) => /^SLOT_(readBinary|downloadFile)/.test(c.slot));
    if (target === "jQuery") {
      assert.deepStrictEqual(bridgeCalls, [], type);
      assert.deepStrictEqual(page.requests.map((r) => [r.type, r.url, r.dataType]), [["GET", address, expected]], type);
    } else {
      assert.deepStrictEqual(bridgeCalls.map((c) => [c.slot, c.args]), [[target, expected]], type);
      assert.strictEqual(page.bridge.SIGNAL_fileRead.connections.length, 1, type);
    }
  }
});

test("a read hands the caller's own error-dialog flag to the bridge and notes the download step", async () => {
  const page = await capturingPage();
  const remote = new page.App.RemoteEndpoint(REMOTE_BASE);
  const { success, error } = page.callbacks();
  const cases = [
    // flag, major phase, major phases, flag to the bridge, progress noted
    [false, 2, 5, "false", ["2", "5"]],
    [undefined, 6, 5, "true", ["", ""]],
    ["false", -1, 5, "false", ["", ""]],
    [true, 0, 0, "true", ["0", "0"]],
  ];
  for (const [flag, major, majors, sent, progress] of cases) {
    page.bridge.calls.length = 0;
    page.bridge.variables.major_phase = "";
    page.bridge.variables.major_phases = "";
    remote.read("maps/1.map", PHASE, success, error, "application/x-kelvo-map", "", flag, major, majors);
    assert.strictEqual(page.bridge.callsOf("SLOT_downloadFile")[0][4], sent, String(flag));
    assert.deepStrictEqual([page.variable("major_phase"), page.variable("major_phases")], progress, `${major}/${majors}`);
  }
});

test("addresses: a relative one joins the base, query included; an absolute one stays", async () => {
  const page = await capturingPage();
  const remote = new page.App.RemoteEndpoint(REMOTE_BASE + "/");
  const { success, error } = page.callbacks();
  const cases = [
    ["time/120?timeUnit=minute", REMOTE_BASE + "/time/120?timeUnit=minute"],
    ["/users//1000/a b", REMOTE_BASE + "/users/1000/a%20b"],
    ["https://cdn.example/x", "https://cdn.example/x"],
    ["http://127.0.0.1:9/other", "http://127.0.0.1:9/other"],
  ];
  for (const [argument, address] of cases) {
    page.requests.length = 0;
    remote.read(argument, PHASE, success, error, "application/json");
    assert.strictEqual(page.requests[0].url, address, argument);
    assert.strictEqual(page.variable("requesturl"), address, argument);
  }
});

test("the page's own requests carry the key and cookies only to the web service, the content server and the user's address", async () => {
  const cases = [
    // address, trusted
    [REMOTE_BASE + "/time/0?timeUnit=minute", true],
    [CONTENT_BASE + "/ui/login.html", true],
    [USER_BASE + "resources/plan", true],
    ["https://USERS.example:8443/other/path", true],
    ["https://users.example/v2/users/1000/", false],
    ["https://users.example:8444/v2/users/1000/", false],
    ["http://127.0.0.1:10/v2/time/0", false],
    ["https://cdn.example/contentserver/langs.json", false],
  ];
  for (const [address, trusted] of cases) {
    const page = await capturingPage();
    const { success, error } = page.callbacks();
    new page.App.RemoteEndpoint(REMOTE_BASE).read(address, PHASE, success, error, "application/json", "");
    const [options] = page.requests;
    assert.strictEqual(options.headers.authorization, trusted ? "Basic " + KEY : undefined, address);
    assert.strictEqual(options.xhrFields.withCredentials, trusted, address);
    assert.deepStrictEqual([options.headers.Accept, options.headers["Accept-Language"], options.timeout],
      ["application/json", "fi", 30000], address);
    assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopReqTimer"), [[]], address);
  }
});

test("a user address is only trusted once the login has named it", async () => {
  const page = await capturingPage({ variables: { login_api_encoded_key: KEY } });
  const remote = new page.App.RemoteEndpoint(USER_BASE);
  const { success, error } = page.callbacks();
  remote.read("resources/plan", PHASE, success, error, "application/json");
  page.bridge.variables.syncUrl = USER_BASE;
  remote.read("resources/plan", PHASE, success, error, "application/json");
  assert.deepStrictEqual(page.requests.map((r) => r.headers.authorization), [undefined, "Basic " + KEY]);
});

test("a write posts by default, puts on request, and refuses any other method without sending", async () => {
  const cases = [
    // method, content type, expected call
    [undefined, "application/x-protobuf", ["SLOT_writeBinaryToRemote", "POST"]],
    ["PUT", "application/x-protobuf", ["SLOT_writeBinaryToRemote", "PUT"]],
    ["POST", "application/json", ["jQuery", "POST"]],
    ["PUT", "text/plain", ["jQuery", "PUT"]],
    ["DELETE", "application/x-protobuf", null],
    ["GET", "application/json", null],
  ];
  for (const [method, type, expected] of cases) {
    const page = await capturingPage();
    const { success, error } = page.callbacks();
    new page.App.RemoteEndpoint(USER_BASE).write("exercises/1", PHASE, success, error, type, "", "QUJD", method);
    const binary = page.bridge.callsOf("SLOT_writeBinaryToRemote");
    const label = `${method} ${type}`;
    if (expected === null) {
      assert.deepStrictEqual([binary, page.requests], [[], []], label);
      assert.deepStrictEqual(plain(page.events), [["parseRemoteReply", [500]], ["errorCase", []]], label);
      assert.strictEqual(page.logged("-D Remote.Write fail, url: " + USER_BASE + "exercises/1,<br>returned: http method not found: \"" + method + "\"").length, 1, label);
    } else if (expected[0] === "jQuery") {
      assert.deepStrictEqual(page.requests.map((r) => [r.type, r.data, r.contentType, r.processData]),
        [[expected[1], "QUJD", type, false]], label);
    } else {
      assert.deepStrictEqual(binary, [[USER_BASE + "exercises/1", expected[1], "QUJD", type, type, ""]], label);
    }
  }
});

test("reads and writes go only to https addresses, or http on this computer; any other is refused before a request", async () => {
  const cases = [
    // address, content type, sent
    ["http://10.9.9.9:8080/v2/users/1000/exercises/1", "application/x-protobuf", false],
    ["http://10.9.9.9:8080/v2/users/1000/exercises/1", "application/json", false],
    ["http://users.example/v2/time/0", "application/json", false],
    ["http://127.0.0.1.users.example/v2/r", "application/x-protobuf", false],
    ["https://users.example:8443@evil.example/v2/users/1000/", "application/json", false],
    ["http://127.0.0.1\\@10.9.9.9:18533/map.bin", "application/x-kelvo-map", false],
    ["https://users.example:8443/v2/users/1000/exercises/1", "application/x-protobuf", true],
    ["http://127.0.0.1:9/v2/users/1000/exercises/1", "application/json", true],
    ["http://localhost:9/v2/r", "application/x-protobuf", true],
  ];
  for (const [address, type, sent] of cases) {
    for (const operation of ["read", "write"]) {
      const page = await capturingPage();
      const { success, error } = page.callbacks();
      const remote = new page.App.RemoteEndpoint(REMOTE_BASE);
      if (operation === "read") {
        remote.read(address, PHASE, success, error, type, "");
      } else {
        remote.write(address, PHASE, success, error, type, "", "QUJD", "PUT");
      }
      const label = `${operation} ${address} ${type}`;
      const bridgeCalls = page.bridge.calls.filter((c) => /^SLOT_(readBinary|writeBinary|downloadFile)/.test(c.slot));
      assert.strictEqual(bridgeCalls.length + page.requests.length, sent ? 1 : 0, label);
      if (sent) {
        continue;
      }
      assert.deepStrictEqual(plain(page.events), [["parseRemoteReply", [500]], ["errorCase", []]], label);
      const failLine = operation === "read" ? "-D Remote.Read fail, url: " : "-D Remote.Write fail, url: ";
      assert.strictEqual(page.logged(failLine + address + ",<br>returned: refused, not an https address: ").length, 1, label);
    }
  }
});

test("the key goes to no configured origin that is not https (http only on this computer)", async () => {
  const page = await capturingPage({
    settings: { remoteurl: "http://service.example/v2", contenturl: "http://127.0.0.1:9/web", language: "fi" },
    variables: { login_api_encoded_key: KEY, syncUrl: "http://10.9.9.9:8080/v2/users/1000/" },
  });
  assert.deepStrictEqual(Array.from(page.App.RemoteEndpoint.trustedOrigins()), ["http://127.0.0.1:9"]);
});

test("a binary write names its encoding, and uses the older slot name on a bridge that lacks the newer", async () => {
  for (const without of [[], ["SLOT_writeBinaryToRemote"]]) {
    const page = await capturingPage({ without });
    const { success, error } = page.callbacks();
    new page.App.RemoteEndpoint(USER_BASE).write("samples/1", PHASE, success, error,
      "application/x-kelvo-sample-data", "application/json", "H4sI", "PUT", "gzip");
    const slot = without.length ? "SLOT_writeBinary" : "SLOT_writeBinaryToRemote";
    assert.deepStrictEqual(page.bridge.callsOf(slot),
      [[USER_BASE + "samples/1", "PUT", "H4sI", "application/x-kelvo-sample-data", "application/json", "gzip"]]);
    page.bridge.variables.replyurl = USER_BASE + "samples/1";
    page.bridge.SIGNAL_fileWritten.emit("", "201", "");
    assert.deepStrictEqual(plain(page.events), [["success", ["", "201", ""]]]);
  }
});

test("an external resource search reads through the bridge without the offline dialog, one shorter path at a time", async () => {
  const tried = [];
  const page = await capturingPage({ answers: {
    // The native side records the reply's address, then the remote parser rejects the 404.
    SLOT_readBinaryFromRemote(url) {
      tried.push(Array.from(arguments));
      page.bridge.variables.replyurl = url;
      page.window.setTimeout(() => page.bridge.SIGNAL_fail.emit("", "404", ""), 0);
    },
  } });
  const cdn = "https://cdn.example/base";
  const done = new Promise((resolve) => {
    new page.App.RemoteEndpoint(REMOTE_BASE).findExternalResource(cdn, PHASE, ["contentserver", "kelvoz910"],
      "agps.json", (...args) => resolve(args));
  });
  assert.deepStrictEqual(await within(done, "the search's answer"), ["", "404", ""]);
  assert.deepStrictEqual(tried, [
    [cdn + "/contentserver/kelvoz910/agps.json", "GET", "application/x-json", false, "false"],
    [cdn + "/contentserver/agps.json", "GET", "application/x-json", false, "false"],
    [cdn + "/agps.json", "GET", "application/x-json", false, "false"],
  ]);
});

test("an external resource found on a shorter path answers its continuation with the data", async () => {
  const page = await capturingPage({ answers: {
    SLOT_readBinaryFromRemote(url) {
      page.bridge.variables.replyurl = url;
      const found = url.endsWith("/base/sync/x.bin");
      page.window.setTimeout(() => (found ? page.bridge.SIGNAL_fileRead.emit("AAE=", "200", "")
        : page.bridge.SIGNAL_fail.emit("", "404", "")), 0);
    },
  } });
  const done = new Promise((resolve) => {
    new page.App.RemoteEndpoint(REMOTE_BASE).findExternalResource("https://cdn.example/base", PHASE, ["sync", "m"],
      "x.bin", (...args) => resolve(args), "application/x-protobuf");
  });
  assert.deepStrictEqual(await within(done, "the search's answer"), ["AAE=", "200", ""]);
  assert.strictEqual(page.bridge.callsOf("SLOT_readBinaryFromRemote").length, 2);
});

// The same table runs through the native rule (address_rule_test): for every
// address both accept the same host, or both refuse it.
test("the page decides every address of the shared table as the native side does", async () => {
  const { cases } = JSON.parse(fs.readFileSync(path.join(__dirname, "address_rule_cases.json"), "utf8"));
  const page = await capturingPage();
  const rule = page.App.RemoteEndpoint;
  for (const [address, host] of cases) {
    const decided = rule.isSecureAddress(address) ? rule.plainHost(address).replace(/^\[|\]$/g, "") : null;
    assert.strictEqual(decided, host, JSON.stringify(address));
  }
});
