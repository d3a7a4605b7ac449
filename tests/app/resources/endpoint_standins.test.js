"use strict";
// The remote endpoint's own requests against the loopback stand-ins of the
// content server and the web service: what reaches them, how statuses are
// routed, and that another origin never sees the application key or cookies.
const test = require("node:test");
const assert = require("node:assert");
const crypto = require("node:crypto");
const net = require("node:net");
const { runScript } = require("../../support/pages/page_harness");
const { startStandins, request } = require("../../support/pages/standins");
const { endpointPage, plain, within } = require("./endpoint_page");
const { english } = require("./common_fixture");

const PHASE = { name: "Exercises" };
const LOGIN = { name: "Authenticate" };
const COOKIE = "session=c00k1e";

// A loopback port on which nothing listens: requests to it get no answer (status 0).
function closedPort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function requestsTo(standins, prefix) {
  const log = (await standins.control("GET", "requests")).json();
  return log.filter((entry) => entry.path.startsWith(prefix));
}

test.describe("endpoints against the stand-ins", () => {
  let s;
  let foreign;
  let deadBase;
  test.before(async () => {
    [s, foreign] = await Promise.all([startStandins(), startStandins()]);
    deadBase = "http://127.0.0.1:" + (await closedPort());
  });
  test.after(() => Promise.all([s.stop(), foreign.stop()]));

  // The page as the content server delivers it, with the settings and the
  // session of a logged-in window.
  async function livePage(variables = {}) {
    const page = await endpointPage({
      url: s.contenturl + "/ui/endpoints.html",
      contentBase: s.contenturl,
      bridgeOptions: {
        settings: { remoteurl: s.remoteurl, contenturl: s.contenturl, language: "de" },
        variables: Object.assign({ login_api_encoded_key: s.app_key, syncUrl: s.remoteurl + "/users/1000/" }, variables),
      },
    });
    page.window.document.cookie = COOKIE + "; path=/";
    page.App.syncMain.authenticateObj = LOGIN;
    return page;
  }

  test("reads and writes of text types reach the web service with the key, the language and the cookies", async () => {
    const page = await livePage();
    const { App } = page;
    const remote = new App.RemoteEndpoint(s.remoteurl);
    const user = new App.RemoteEndpoint(page.variable("syncUrl"));
    const { success, error } = page.callbacks();
    const steps = [
      [() => remote.read("time/60?timeUnit=minute", PHASE, success, error, "application/json"),
        (data) => assert.deepStrictEqual(Object.keys(data), ["utc", "local"])],
      [() => user.read("resources/page", PHASE, success, error, "text/html"),
        (data) => assert.strictEqual(data, "<p id=\"resource\">page</p>")],
      [() => remote.write("login/user/associateToApp", LOGIN, success, error, "application/json", "application/json",
        JSON.stringify({ username: "user@example.com", password: "secret" }), "POST"),
        (data) => assert.strictEqual(data.baseUrl, s.remoteurl + "/users/1000/")],
    ];
    for (const [start, check] of steps) {
      page.events.length = 0;
      start();
      const [name, [data, status]] = await page.waitFor(["success", "error", "errorCase"]);
      assert.deepStrictEqual([name, status], ["success", "success"], JSON.stringify(plain(page.events)));
      check(data);
    }
    const sent = (await requestsTo(s, "/v2/")).filter((r) => r.method !== "OPTIONS");
    assert.deepStrictEqual(sent.map((r) => r.method + " " + r.path), ["GET /v2/time/60?timeUnit=minute",
      "GET /v2/users/1000/resources/page", "POST /v2/login/user/associateToApp"]);
    for (const r of sent) {
      assert.strictEqual(r.headers.authorization, s.basicAuth, r.path);
      assert.strictEqual(r.headers["accept-language"], "de", r.path);
      assert.strictEqual(r.headers.cookie, COOKIE, r.path);
      assert.strictEqual(r.headers["content-encoding"], undefined, r.path);
    }
    assert.deepStrictEqual(sent.map((r) => r.headers.accept), ["application/json", "text/html", "application/json"]);
  });

  test("statuses 0, 401 and 502 open the error dialog, except for the login phase; others reach the failure callback", async () => {
    const cases = [
      // caller, session changes, fault, base, what follows
      [PHASE, { login_api_encoded_key: "b3RoZXI6a2V5" }, null, null, ["dialog", 401]],
      [LOGIN, { login_api_encoded_key: "b3RoZXI6a2V5" }, null, null, ["error", 401]],
      [PHASE, {}, { method: "GET", path: "/v2/time/60", status: 502 }, null, ["dialog", 502]],
      [PHASE, {}, { method: "GET", path: "/v2/time/60", status: 404 }, null, ["error", 404]],
      [PHASE, {}, { method: "GET", path: "/v2/time/60", status: 503 }, null, ["error", 503]],
      [PHASE, {}, null, "dead", ["dialog", 0]],
      [LOGIN, {}, null, "dead", ["error", 0]],
    ];
    for (const [caller, variables, fault, base, [outcome, status]] of cases) {
      const page = await livePage(variables);
      if (fault) await s.control("POST", "fault", fault);
      const remote = new page.App.RemoteEndpoint(base ? deadBase + "/v2" : s.remoteurl);
      const { success, error } = page.callbacks();
      remote.read("time/60?timeUnit=minute", caller, success, error, "application/json");
      const [name] = await page.waitFor(["success", "error", "errorCase"]);
      const label = `${caller.name} ${status}`;
      if (outcome === "dialog") {
        assert.strictEqual(name, "errorCase", label);
        assert.deepStrictEqual(plain(page.events), [["parseRemoteReply", [status, "<object>"]],
          ["errorCase", ["<object>", status, status]]], label);
      } else {
        assert.deepStrictEqual(plain(page.events), [["error", ["error", status, "<object>"]]], label);
      }
    }
  });

  test("a request to another origin carries neither the application key nor the cookies", async () => {
    const page = await livePage();
    const { success, error } = page.callbacks();
    const address = foreign.remoteurl + "/time/60?timeUnit=minute";
    new page.App.RemoteEndpoint(s.remoteurl).read(address, PHASE, success, error, "application/json");
    await page.waitFor(["success", "error", "errorCase"]);
    const seen = await requestsTo(foreign, "/v2/");
    // The request itself arrived (no preflight was needed without the key), bare.
    assert.deepStrictEqual(seen.map((r) => r.method + " " + r.path), ["GET /v2/time/60?timeUnit=minute"]);
    assert.strictEqual(seen[0].headers.authorization, undefined);
    assert.strictEqual(seen[0].headers.cookie, undefined);
    assert.strictEqual(seen[0].headers["accept-language"], "de");
  });

  test("a resource search tries shorter paths under the content server, without the key, until one answers", async () => {
    const page = await livePage();
    const content = new page.App.RemoteEndpoint(s.contenturl);
    const cases = [
      // path list, resource, paths tried, continuation's status
      [["sync", "nomodel", "1.0.0"], "missing.json",
        ["/web/sync/nomodel/1.0.0/missing.json", "/web/sync/nomodel/missing.json", "/web/sync/missing.json", "/web/missing.json"], 404],
      [["sync", "kelvoz910", "9.9.9"], "synclogic.json",
        ["/web/sync/kelvoz910/9.9.9/synclogic.json", "/web/sync/kelvoz910/synclogic.json", "/web/sync/synclogic.json"], "success"],
    ];
    const missing = cases[0][0].slice();
    for (const [list, name, paths, status] of cases) {
      const before = (await requestsTo(s, "/web/")).length;
      const answer = await within(new Promise((resolve) => content.findResource(list, name, (...args) => resolve(args))),
        "the search for " + name);
      const tried = (await requestsTo(s, "/web/")).slice(before);
      assert.deepStrictEqual(tried.map((r) => r.path.split("?")[0]), paths, name);
      for (const r of tried) {
        assert.match(r.path, /\?_=\d+$/, "caching off");
        assert.strictEqual(r.headers.authorization, undefined, r.path);
      }
      assert.strictEqual(answer[1], status, name);
      if (status === "success") assert.ok(answer[0].files, "the parsed sync logic");
      else assert.strictEqual(answer[0], "", name);
    }
    assert.deepStrictEqual(cases[0][0], missing, "the caller's list is left alone");
  });

  test("a resource search that gets no answer anywhere opens the error dialog", async () => {
    const page = await livePage();
    const continued = [];
    new page.App.RemoteEndpoint(deadBase + "/web").findResource(["sync", "m"], "x.json", (...args) => continued.push(args));
    await page.waitFor(["errorCase"]);
    assert.deepStrictEqual(plain(page.events), [["parseRemoteReply", [0, "<object>"]], ["errorCase", ["<object>", 0, ""]]]);
    assert.deepStrictEqual(continued, []);
  });

  test("a phase script of the content server uploads the device's exercises through the endpoints", async () => {
    const files = {
      "/U/0/20240101/E/101530/BASE.BPB": crypto.randomBytes(300),
      "/U/0/20240102/E/073000/SAMPLES.BPB": crypto.randomBytes(5000),
    };
    const page = await livePage();
    const { App, bridge, window } = page;
    const later = (fn) => window.setTimeout(fn, 0);
    // The native side of the three bridge slots the phase uses: the device's
    // daily listing and reads, and the binary upload with the key.
    bridge.SLOT_getDailyEntries = (path) => {
      assert.strictEqual(path, "/U/0/[YYYYMMDD]/E");
      later(() => bridge.SIGNAL_returnDailyEntries.emit(["20240101", "20240101/E/101530/BASE.BPB",
        "20240102/E/073000/SAMPLES.BPB"], "OK"));
    };
    bridge.SLOT_readFromLocal = (path) => later(() => bridge.SIGNAL_fileRead.emit(files[path].toString("base64"), "OK", ""));
    bridge.SLOT_writeBinaryToRemote = (url, method, data, contentType) => {
      request(url, { method, body: Buffer.from(data, "base64"),
        headers: { Authorization: "Basic " + bridge.variables.login_api_encoded_key, "Content-Type": contentType } })
        .then((reply) => {
          bridge.variables.replyurl = url;
          bridge.SIGNAL_fileWritten.emit("", String(reply.status), "");
        });
    };
    const finished = new Promise((resolve, reject) => {
      App.syncMain.updateSyncStatus = () => {};
      App.syncMain.syncPhaseReady = resolve;
      App.syncMain.errorCase = (...args) => reject(new Error("error dialog: " + JSON.stringify(plain([["", args]]))));
    });
    runScript(window, (await request(s.contenturl + "/sync/exercises.js")).body.toString());
    const phase = new window.Exercises(new App.LocalEndpoint("/U/0"), new App.RemoteEndpoint(page.variable("syncUrl")));
    phase.runSyncPhase();
    await within(finished, "the exercises phase");

    const received = (await s.control("GET", "uploads")).json();
    for (const [device, bytes] of Object.entries(files)) {
      const upload = received.find((u) => u.path === "/v2/users/1000/exercises/" + device.slice("/U/0/".length));
      assert.ok(upload, device);
      assert.strictEqual(upload.sha256, crypto.createHash("sha256").update(bytes).digest("hex"), device);
    }
    // Its summary line is made of the page's texts when the summary is drawn.
    App.syncMain.i18n = english();
    assert.strictEqual(phase.finishText, "Training sessions synced: 2");
  });
});
