"use strict";
const test = require("node:test");
const assert = require("node:assert");
const crypto = require("node:crypto");
const fs = require("node:fs");
const net = require("node:net");
const { spawnSync } = require("node:child_process");
const { HANG_LIMIT_MS } = require("../pages/limits");
const { startStandins, request } = require("../pages/standins");

const FIXED_NOW = "2013-05-07T06:38:22.273Z";
const TOKENS = JSON.stringify({ secretToken: "s3", publicToken: "p7" });

test.describe("stand-ins over plain HTTP", () => {
  let s;
  test.before(async () => { s = await startStandins(["--poll-hold", "0.5", "--now", FIXED_NOW]); });
  test.after(() => s.stop());

  const auth = () => ({ Authorization: s.basicAuth });

  test("answer the requests of the pages with the expected status and type", async () => {
    const json = { "Content-Type": "application/json" };
    const cases = [
      // [server, method, path, headers, body, status, type]
      ["content", "GET", "/contentserver/latest_version.json", {}, undefined, 200, "application/json"],
      ["content", "GET", "/web/ui/index.html", {}, undefined, 200, "text/html"],
      ["content", "GET", "/web/ui/login.html", {}, undefined, 200, "text/html"],
      ["content", "GET", "/web/lib/jquery-2.0.3.min.js", {}, undefined, 200, "application/javascript"],
      ["content", "GET", "/web/tr/translations_en.json", {}, undefined, 200, "application/json"],
      ["content", "GET", "/web/ui/css/webfonts/nimbus-sans-novus-cond-bold.woff", {}, undefined, 200, "font/woff"],
      ["content", "GET", "/web/sync/exercises.js", {}, undefined, 200, "application/javascript"],
      ["content", "GET", "/web/sync/no_such_phase.js", {}, undefined, 404, "application/json"],
      ["content", "GET", "/web/ver/cv_ver.json", {}, undefined, 200, "application/json"],
      ["content", "GET", "/web/img/kelvoz910.png", {}, undefined, 200, "image/png"],
      ["content", "GET", "/web/img/no_such_model.png", {}, undefined, 404, "application/json"],
      ["content", "GET", "/web/sync/kelvoz910/1.2.3/synclogic.json", {}, undefined, 404, "application/json"],
      ["content", "GET", "/web/sync/synclogic.json", {}, undefined, 200, "application/json"],
      ["content", "GET", "/cdn/contentserver/langs.zip", {}, undefined, 200, "application/x-zip-file"],
      ["content", "POST", "/web/ui/index.html", {}, "", 405, "application/json"],
      ["service", "POST", "/v2/login/sso/associateToApp", json, TOKENS, 504, "application/json"],
      ["service", "POST", "/v2/login/sso/associateToApp", json, "{}", 400, "application/json"],
      ["service", "POST", "/v2/login/user/associateToApp", json,
        JSON.stringify({ username: "user@example.com", password: "secret" }), 200, "application/json"],
      ["service", "POST", "/v2/login/user/associateToApp", json,
        JSON.stringify({ username: "user@example.com", password: "wrong" }), 403, "application/json"],
      ["service", "GET", "/v2/time/180?timeUnit=minute", {}, undefined, 200, "application/json"],
      ["service", "GET", "/v2/time/999?timeUnit=minute", {}, undefined, 400, "application/json"],
      ["service", "GET", "/v2/logout", {}, undefined, 200, "application/json"],
      ["service", "PUT", "/v2/users/1000/settings/S.BPB", { "Content-Type": "application/x-protobuf" }, "\x08\x01", 201, "text/plain"],
      ["service", "GET", "/v2/users/1000/resources/plan", { Accept: "application/json" }, undefined, 200, "application/json"],
      ["service", "GET", "/v2/users/1000/resources/page", { Accept: "text/html" }, undefined, 200, "text/html"],
      ["service", "GET", "/v2/users/1000/resources/target", { Accept: "application/x-protobuf" }, undefined, 200, "application/x-protobuf"],
      ["service", "GET", "/v2/users/1000/resources/map", { Accept: "application/x-kelvo-map" }, undefined, 200, "application/x-kelvo-map"],
      ["service", "GET", "/v2/users/1000/resources/pack", { Accept: "application/x-zip-file" }, undefined, 200, "application/x-zip-file"],
      ["service", "GET", "/v2/users/1000/nothing/here", {}, undefined, 404, "application/json"],
    ];
    for (const [server, method, path, headers, body, status, type] of cases) {
      const base = server === "content" ? s.content : s.remoteurl.replace(/\/v2$/, "");
      const extra = server === "service" ? auth() : {};
      const reply = await request(base + path, { method, body, headers: Object.assign(extra, headers) });
      assert.strictEqual(reply.status, status, method + " " + path);
      assert.strictEqual(reply.headers["content-type"].split(";")[0], type, method + " " + path);
    }
  });

  test("the web service refuses requests without the application's authorization", async () => {
    for (const header of [undefined, "Basic " + Buffer.from("other:key").toString("base64")]) {
      const reply = await request(s.remoteurl + "/time/0?timeUnit=minute", { headers: header ? { Authorization: header } : {} });
      assert.strictEqual(reply.status, 401);
      assert.strictEqual(reply.headers["www-authenticate"], undefined, "no browser login dialog");
    }
  });

  test("the time reply carries UTC and the requested zone's local time", async () => {
    for (const [offset, local] of [["180", "2013-05-07T09:38:22.273+03:00"], ["-300", "2013-05-07T01:38:22.273-05:00"]]) {
      const reply = await request(s.remoteurl + "/time/" + offset + "?timeUnit=minute", { headers: auth() });
      assert.deepStrictEqual(reply.json(), { utc: FIXED_NOW, local });
    }
  });

  test("the version files name the content path and the download base", async () => {
    const version = (await request(s.content + "/contentserver/latest_version.json")).json();
    assert.strictEqual(s.contentbaseurl + version.contentserver.path, s.contenturl);
    const cv = (await request(s.contenturl + "/ver/cv_ver.json")).json();
    assert.strictEqual((await request(cv.url + "/contentserver/langs.zip")).status, 200);
  });

  test("the login page is the one the controller recognises", async () => {
    const page = (await request(s.contenturl + "/ui/login.html")).body.toString();
    assert.ok(page.indexOf("login_header") > 0);
    assert.match(page, /id="login_header"/);
    assert.match(page, /sendLoginData\(/);
  });

  test("a long poll is held, then answered 504; a sign-in answers it with the login reply", async () => {
    const started = Date.now();
    const held = await request(s.remoteurl + "/login/sso/associateToApp", { method: "POST", body: TOKENS, headers: auth() });
    assert.strictEqual(held.status, 504);
    assert.ok(Date.now() - started >= 450, "held for the hold time");

    const polling = request(s.remoteurl + "/login/sso/associateToApp", { method: "POST", body: TOKENS, headers: auth() });
    await s.control("POST", "sso/signin");
    const reply = await polling;
    assert.strictEqual(reply.status, 200);
    assert.deepStrictEqual(Object.keys(reply.json()).sort(), ["baseUrl", "id", "trainingComputerDeviceId"]);
    assert.ok(reply.json().baseUrl.startsWith(s.remoteurl + "/users/"));
  });

  test("uploads are kept byte for byte and listed with their headers", async () => {
    const bytes = crypto.randomBytes(4096);
    const reply = await request(s.remoteurl + "/users/1000/E/20240101/101530/BASE.BPB", {
      method: "PUT", body: bytes,
      headers: Object.assign(auth(), { "Content-Type": "application/x-protobuf", "Content-Encoding": "identity" }),
    });
    assert.strictEqual(reply.status, 201);
    assert.match(reply.headers.location, /\/v2\/users\/1000\/E\/20240101\/101530\/BASE\.BPB\?seq=\d+$/);
    const entry = (await s.control("GET", "uploads")).json().find((u) => u.path.endsWith("/101530/BASE.BPB"));
    assert.strictEqual(entry.method, "PUT");
    assert.strictEqual(entry.content_type, "application/x-protobuf");
    assert.strictEqual(entry.content_encoding, "identity");
    assert.strictEqual(entry.sha256, crypto.createHash("sha256").update(bytes).digest("hex"));
    assert.deepStrictEqual(fs.readFileSync(entry.file), bytes);
    const back = await request(s.remoteurl + "/users/1000/E/20240101/101530/BASE.BPB", { headers: auth() });
    assert.deepStrictEqual(back.body, bytes);
  });

  test("browsers may call the web service from the content server's origin only", async () => {
    for (const [origin, status, allowed] of [[s.content, 204, s.content], ["http://127.0.0.1:9", 403, undefined]]) {
      const reply = await request(s.remoteurl + "/login/user/associateToApp", {
        method: "OPTIONS", headers: { Origin: origin, "Access-Control-Request-Method": "POST" },
      });
      assert.strictEqual(reply.status, status, origin);
      assert.strictEqual(reply.headers["access-control-allow-origin"], allowed, origin);
    }
  });

  test("paths outside the served folders are not found", async () => {
    for (const path of ["/web/../../../etc/passwd", "/web/%2e%2e/%2e%2e/etc/passwd", "/web/ui/../../../tools/make_images.py"]) {
      const reply = await new Promise((resolve, reject) => {
        // A raw request line: clients would normalise the dots away.
        const socket = net.connect(Number(new URL(s.content).port), "127.0.0.1", () => {
          socket.end("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        });
        let data = "";
        socket.setTimeout(HANG_LIMIT_MS, () => socket.destroy(new Error("no answer to " + path + " within " + HANG_LIMIT_MS + " ms")));
        socket.on("data", (d) => { data += d; });
        socket.on("end", () => resolve(data));
        socket.on("error", reject);
      });
      assert.match(reply, /^HTTP\/1\.1 404 /, path);
    }
  });

  test("control requests need the token; faults answer or hold requests", async () => {
    const denied = await request(s.content + "/_control/requests");
    assert.strictEqual(denied.status, 403);

    await s.control("POST", "fault", { path: "/v2/logout", status: 502 });
    assert.strictEqual((await request(s.remoteurl + "/logout", { headers: auth() })).status, 502);
    assert.strictEqual((await request(s.remoteurl + "/logout", { headers: auth() })).status, 200, "a fault counts down");

    await s.control("POST", "fault", { path: "/web/ui/index.html", status: 200, body: "a\u0000b", content_type: "text/plain" });
    const given = await request(s.contenturl + "/ui/index.html");
    assert.deepStrictEqual([given.status, given.headers["content-type"], given.body], [200, "text/plain", Buffer.from("a\0b")]);

    await s.control("POST", "fault", { path: "/web/hop", status: 302, location: "http://127.0.0.1:9/landing" });
    const moved = await request(s.contenturl + "/hop");
    assert.deepStrictEqual([moved.status, moved.headers.location], [302, "http://127.0.0.1:9/landing"]);

    await s.control("POST", "fault", { path: "/web/ui/progress.html", delay: 3 });
    await assert.rejects(request(s.contenturl + "/ui/progress.html", { timeout: 300 }), /timed out/);
  });

  test("an answer that leaves the body unread still lets the connection carry the next request", async () => {
    await s.control("POST", "fault", { method: "POST", path: "/v2/login/sso/associateToApp", status: 401 });
    const { port, hostname } = new URL(s.remoteurl);
    const statuses = await new Promise((resolve, reject) => {
      const socket = net.connect(Number(port), hostname);
      let text = "";
      socket.setTimeout(HANG_LIMIT_MS, () => socket.destroy(new Error("no answers within " + HANG_LIMIT_MS + " ms: " + text)));
      socket.on("data", (d) => {
        text += d;
        const found = text.match(/HTTP\/1\.[01] \d{3} /g) || [];
        if (found.length === 2) {
          socket.destroy();
          resolve(found.map((line) => Number(line.split(" ")[1])));
        }
      });
      socket.on("error", reject);
      const host = "Host: " + hostname + ":" + port + "\r\nAuthorization: " + s.basicAuth + "\r\n";
      socket.write("POST /v2/login/sso/associateToApp HTTP/1.1\r\n" + host + "Content-Type: application/json\r\n" +
        "Content-Length: " + TOKENS.length + "\r\n\r\n" + TOKENS + "GET /v2/logout HTTP/1.1\r\n" + host + "\r\n");
    });
    assert.deepStrictEqual(statuses, [401, 200]);
  });
});

test("a phase script of the overlay folder replaces the stand-in's own", async () => {
  const overlay = fs.mkdtempSync(require("node:path").join(require("node:os").tmpdir(), "phases-"));
  fs.writeFileSync(overlay + "/totals.js", "var Totals = function () {};\n");
  const s = await startStandins(["--phase-overlay", overlay]);
  try {
    const totals = (await request(s.contenturl + "/sync/totals.js")).body.toString();
    assert.ok(totals.startsWith("// Helpers shared") && totals.endsWith("var Totals = function () {};\n"));
    assert.ok(!totals.includes("function Totals"));
    assert.ok((await request(s.contenturl + "/sync/routes.js")).body.toString().includes("function Routes"));
  } finally {
    await s.stop();
    fs.rmSync(overlay, { recursive: true, force: true });
  }
});

test("the login reply names the user address given to the stand-ins", async () => {
  const s = await startStandins(["--sso", "immediate", "--base-url", "http://10.9.9.9:8080/v2/users/1000/"]);
  try {
    const reply = await request(s.remoteurl + "/login/sso/associateToApp",
      { method: "POST", body: TOKENS, headers: { Authorization: s.basicAuth } });
    assert.strictEqual(reply.json().baseUrl, "http://10.9.9.9:8080/v2/users/1000/");
  } finally {
    await s.stop();
  }
});

test("stand-ins over TLS are trusted only through their own certificate", async () => {
  const [a, b] = await Promise.all([startStandins(["--tls"]), startStandins(["--tls"])]);
  try {
    const url = a.contenturl + "/ui/index.html";
    assert.ok(url.startsWith("https://127.0.0.1:"));
    assert.strictEqual((await request(url, { ca: a.ca })).status, 200);
    await assert.rejects(request(url, { ca: b.ca }), /self.signed|unable to verify|certificate/i);
    await assert.rejects(request(url), /self.signed|unable to verify|certificate/i);
    assert.strictEqual((await request(a.remoteurl + "/logout", { ca: a.ca, headers: { Authorization: a.basicAuth } })).status, 200);
  } finally {
    await Promise.all([a.stop(), b.stop()]);
  }
});

test("stand-ins stop by themselves when idle", async () => {
  const s = await startStandins(["--idle-timeout", "0.5"]);
  // --stop-on-eof is given too, but stdin stays open here: only the idle watch can stop it.
  const code = await Promise.race([s.exited, new Promise((r) => setTimeout(() => r("still running"), HANG_LIMIT_MS).unref())]);
  if (code === "still running") s.child.kill("SIGKILL");
  assert.strictEqual(code, 0);
  assert.match(s.stderr(), /idle/);
});

test("stand-ins refuse to listen beyond loopback", () => {
  for (const host of ["0.0.0.0", "::", "192.0.2.1", "localhost"]) {
    const run = spawnSync("/usr/bin/python3", [require.resolve("./standins.py"), "--host", host], { timeout: HANG_LIMIT_MS });
    assert.notStrictEqual(run.status, 0, host);
    assert.match(run.stderr.toString(), /loopback/, host);
  }
});

test("a stand-in whose port is taken stops at once with one line naming the port", async () => {
  const taken = net.createServer();
  await new Promise((resolve) => taken.listen(0, "127.0.0.1", resolve));
  const port = taken.address().port;
  try {
    for (const option of ["--content-port", "--service-port"]) {
      const run = spawnSync("/usr/bin/python3", [require.resolve("./standins.py"), option, String(port)],
        { timeout: HANG_LIMIT_MS });
      assert.strictEqual(run.status, 2, option);
      assert.strictEqual(run.stdout.toString(), "", option);
      const lines = run.stderr.toString().trim().split("\n");
      assert.strictEqual(lines.length, 1, option);
      assert.match(lines[0], new RegExp("stand-in cannot listen on 127\\.0\\.0\\.1 port " + port + ": Address already in use"), option);
    }
  } finally {
    taken.close();
  }
});
