"use strict";
// Login and server time of the sync page controller in jsdom, against a
// loopback stand-in of the web service whose answers each test scripts.
const test = require("node:test");
const assert = require("node:assert");
const { syncPage } = require("./sync_fixture");

const POLL = "/service/login/sso/associateToApp";
const LOGIN = "/service/login/user/associateToApp";
const TIME = "/service/time/0";
const TIMES = { utc: "2013-05-07T06:38:22.273Z", local: "2013-05-07T06:38:22.273Z" };
const LOGIN_PAGE = "<div id=\"loginPage\"><div id=\"login_header\" class=\"i18n\" textid=\"login_header\">Sign in</div></div>";

function json(value, status = 200) {
  return { status, body: JSON.stringify(value) };
}

// A page whose authentication phase starts the given login; the web
// service answers the routes, the time and the device clock succeed.
async function loginPage(t, login, routes, options = {}) {
  let page;
  page = await syncPage(t, Object.assign({}, options, {
    phases: Object.assign({ Authenticate: (phase) => phase.window.App.syncMain[login]() }, options.phases),
    routes: Object.assign({ [TIME]: json(TIMES), "/ui/login.html": { type: "text/html", body: LOGIN_PAGE } }, routes),
    answers: Object.assign({
      SLOT_setTCTimes: () => setTimeout(() => page.bridge.SIGNAL_tcTimesSet.emit("", "OK", ""), 0),
    }, options.answers),
  }));
  return page;
}

function userReply(page, extra = {}) {
  return Object.assign({ baseUrl: page.server.base + "/service/users/7/" }, extra);
}

test("the long poll sends both tokens with the application key, and its reply is taken over: user address, ids, clock, phases", async (t) => {
  let page;
  page = await loginPage(t, "startLoginSso", { [POLL]: () => json(userReply(page, { id: 7, trainingComputerDeviceId: null })) },
    { variables: { tcdbdeviceid: "old" } });
  await page.waitForCall("SLOT_stopSync");
  const [poll] = page.requestsTo(POLL);
  assert.strictEqual(poll.method, "POST");
  assert.strictEqual(poll.body, "{\"secretToken\":\"s3cr3t\",\"publicToken\":\"pub\\\"lic\"}");
  assert.strictEqual(poll.headers.authorization, "Basic a2V5OnZhbHVl");
  assert.strictEqual(poll.headers.accept, "application/json");
  assert.strictEqual(poll.headers["accept-language"], "en");
  assert.match(poll.headers["content-type"], /^application\/json/);

  const main = page.main();
  assert.strictEqual(page.bridge.variables.syncUrl, page.server.base + "/service/users/7/");
  assert.strictEqual(main.eUserSync.path, page.bridge.variables.syncUrl);
  assert.strictEqual(main.authenticateObj.userEndpoint, main.eUserSync);
  assert.strictEqual(page.bridge.variables.currentmasterid, "7");
  assert.strictEqual(page.bridge.variables.tcdbdeviceid, "old", "a null device id leaves the old one");
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_setTCTimes"), [[TIMES.utc, true, TIMES.local, 0]]);
  assert.deepStrictEqual(page.runs, ["SelfUpdate", "Authenticate", "DeviceInfo"]);
  assert.deepStrictEqual(page.states(), [4, 4, 5]);
  assert.ok(page.bridge.callsOf("SIGNAL_hideQuickDialog").length >= 1);
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_putOnTop"), [[true]]);
  assert.ok(!page.lines.some((line) => line.includes("s3cr3t")), "the secret token is not logged");
});

test("a poll that is not signed in yet is asked again, one that failed ends in the parser's error dialog", async (t) => {
  const cases = [
    // [first answer, error text id or "" for a new poll]
    [json({ error: "no sign-in yet" }, 504), ""],
    [{ status: 200, type: "application/json", body: "not json" }, ""],
    [json({ error: "not allowed" }, 401), "error_message_400"],
    [json({ error: "broken" }, 500), "error_message_400"],
    ["drop", "error_nonetworkconnection"],
  ];
  for (const [first, textId] of cases) {
    let page;
    let polls = 0;
    page = await loginPage(t, "startLoginSso", {
      [POLL]: (request) => {
        polls++;
        if (polls > 1) return json(userReply(page));
        if (first !== "drop") return first;
        return new Promise(() => request.drop());
      },
    });
    if (textId === "") {
      await page.waitForCall("SLOT_stopSync");
      assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync"), [[true]], JSON.stringify(first));
      assert.strictEqual(page.requestsTo(POLL).length, 2);
    } else {
      await page.waitForCall("SLOT_stopSync");
      assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync"), [[false]], JSON.stringify(first));
      assert.strictEqual(page.textId("pageInstrText"), textId);
      assert.strictEqual(page.requestsTo(POLL).length, 1);
      assert.deepStrictEqual(page.requestsTo("/service/time/"), []);
    }
  }
});

test("a poll is sent again no sooner than the pause after the last one was sent, and at once after a long hold", async (t) => {
  // The page's clock is the test's: each poll is answered a set time after it
  // was sent, and the wait the page asks for before the next poll is noted
  // (and not waited for).
  const holds = [100, 1500];
  const waits = [];
  let now = 0;
  let page;
  page = await loginPage(t, "startLoginSso", {
    [POLL]: () => {
      const count = page.requestsTo(POLL).length;
      if (count > holds.length) return json(userReply(page));
      now += holds[count - 1];
      return json({}, 504);
    },
  }, {
    phases: {
      Authenticate: (phase) => {
        const w = phase.window;
        const realSetTimeout = w.setTimeout.bind(w);
        w.Date.now = () => now;
        w.setTimeout = (fn, ms, ...args) => {
          if (fn !== w.App.syncMain.startLoginSso) return realSetTimeout(fn, ms, ...args);
          waits.push(ms);
          return realSetTimeout(fn, 0, ...args);
        };
        w.App.syncMain.startLoginSso();
      },
    },
  });
  await page.waitForCall("SLOT_stopSync");
  assert.strictEqual(page.SyncMain().LOGIN_POLL_INTERVAL_MS, 1000);
  assert.deepStrictEqual(waits, [900, 0]);
  assert.strictEqual(page.requestsTo(POLL).length, 3);
});

test("of two polls only the first result is acted on; the later one is dropped and starts no poll", async (t) => {
  let page;
  let release;
  const bothArrived = new Promise((resolve) => { release = resolve; });
  page = await loginPage(t, "startLoginSso", {
    [POLL]: () => {
      if (page.requestsTo(POLL).length === 2) release();
      return bothArrived.then(() => json(userReply(page)));
    },
  }, { phases: { Authenticate: (phase) => { phase.window.App.syncMain.startLoginSso(); phase.window.App.syncMain.startLoginSso(); } } });
  await page.waitForCall("SLOT_stopSync");
  await page.waitFor(() => page.lines.filter((line) => line === "-D complete").length === 2, "both polls complete");
  assert.strictEqual(page.requestsTo(POLL).length, 2);
  assert.strictEqual(page.requestsTo("/service/time/").length, 1);
  assert.strictEqual(page.lines.filter((line) => line === "-D Success").length, 2);
});

test("stored credentials are sent as JSON, quotes and backslashes included; without them the login page opens, and a refusal raises it with the failure text", async (t) => {
  const user = "us\"er\\name";
  const password = "pa\\ss\"word";
  let page;
  page = await loginPage(t, "runSyncWithLogin", { [LOGIN]: () => json(userReply(page)) },
    { variables: { username: user, password } });
  await page.waitForCall("SLOT_stopSync");
  const [login] = page.requestsTo(LOGIN);
  assert.deepStrictEqual(Object.entries(JSON.parse(login.body)), [["username", user], ["password", password]]);
  assert.strictEqual(login.headers.authorization, "Basic a2V5OnZhbHVl");
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync"), [[true]]);
  assert.strictEqual(page.bridge.variables.password, "", "forgotten after the sync");

  const refused = await loginPage(t, "runSyncWithLogin", { [LOGIN]: json({ error: "invalid" }, 403) });
  await refused.waitFor(() => refused.element("login_header").length === 1, "the login page");
  assert.strictEqual(refused.element("pageLogin").css("display"), "block");
  refused.main().sendLoginData("user", "wrong");
  await refused.waitFor(() => refused.textId("login_header") === "error_loginfailed", "the failure text");
  assert.strictEqual(refused.element("pageLogin").css("display"), "block");
  assert.deepStrictEqual(refused.bridge.callsOf("SLOT_stopSync"), []);
});

test("a login reply without a user address ends in the error dialog; one during a running sync is only logged", async (t) => {
  const page = await loginPage(t, "startLoginSso", { [POLL]: json({ id: 7 }) });
  await page.waitForCall("SLOT_stopSync");
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_stopSync"), [[false]]);
  assert.strictEqual(page.textId("pageInstrText"), "progress_info_syncproblems");
  assert.deepStrictEqual(page.requestsTo("/service/time/"), []);

  const main = page.main();
  main.syncOngoing = true;
  const calls = page.bridge.calls.length;
  main.userLoginDone(userReply(page), "success", {});
  assert.strictEqual(page.lines.pop(), "-D There is already a sync ongoing..");
  assert.strictEqual(page.bridge.calls.length, calls);
});

test("a user address that is not https (http only on this computer) ends the login in the error dialog, naming the address", async (t) => {
  const cases = [
    // baseUrl, taken
    ["http://10.9.9.9:8080/v2/users/1000/", false],
    ["http://users.example/v2/users/1000/", false],
    ["http://127.0.0.1.users.example/v2/", false],
    ["ftp://127.0.0.1/v2/users/1000/", false],
    ["javascript:alert(1)//", false],
    ["//users.example/v2/users/1000/", false],
    ["users/1000/", false],
    ["https://users.example:8443/v2/users/1000/", true],
    ["HTTPS://users.example/v2/", true],
    ["http://127.0.0.2:18551/v2/users/1000/", true],
    ["http://localhost:18551/v2/users/1000/", true],
    ["http://[::1]:18551/v2/users/1000/", true],
  ];
  for (const [baseUrl, taken] of cases) {
    const page = await loginPage(t, "startLoginSso", { [POLL]: json({ baseUrl: baseUrl, id: 7 }) });
    if (taken) {
      await page.waitForCall("SLOT_setTCTimes");
      assert.strictEqual(page.bridge.variables.syncUrl, baseUrl, baseUrl);
      continue;
    }
    await page.waitForCall("SLOT_stopSync");
    assert.strictEqual(page.textId("pageInstrText"), "progress_info_syncproblems", baseUrl);
    assert.strictEqual(page.bridge.variables.syncUrl, undefined, baseUrl);
    assert.strictEqual(page.main().eUserSync, undefined, baseUrl);
    assert.deepStrictEqual(page.requestsTo("/service/time/"), [], baseUrl);
    const refusals = page.lines.filter((line) => line.startsWith("-D The login reply's baseUrl is not an https address, refused: "));
    assert.strictEqual(refusals.length, 1, baseUrl);
  }
  const page = await loginPage(t, "startLoginSso", { [POLL]: json({ baseUrl: "http://app:s3cr3t@10.9.9.9:8080/u/?token=t0k" }) });
  await page.waitForCall("SLOT_stopSync");
  assert.ok(page.lines.includes("-D The login reply's baseUrl is not an https address, refused: http://10.9.9.9:8080/u/"),
    page.lines.join("\n"));
});

test("the clock is set from the service's time, else the sync goes on without it; access failures show the error dialog", async (t) => {
  const cases = [
    // [time answer, device answer, clock calls, continued]
    [json(TIMES), "OK", [[TIMES.utc, true, TIMES.local, 0]], true],
    [json(TIMES), "GENERAL_ERROR", [[TIMES.utc, true, TIMES.local, 0]], true],
    [json({ local: TIMES.local }), "OK", [["", false, "", 0]], true],
    [json({ error: "x" }, 500), "OK", [], true],
    [json({ error: "x" }, 502), "OK", [], false],
  ];
  for (const [answer, deviceFlags, clock, continued] of cases) {
    let page;
    let continuations = 0;
    page = await syncPage(t, {
      routes: { [TIME]: answer },
      answers: {
        SLOT_setTCTimes: () => setTimeout(() => {
          if (deviceFlags === "OK") page.bridge.SIGNAL_tcTimesSet.emit("", "OK", "");
          else page.bridge.SIGNAL_fail.emit("", deviceFlags, "");
        }, 0),
      },
    });
    await page.waitForCall("SLOT_showDialog");
    page.main().getServerTimes(function () {
      continuations++;
      page.window.console.log("continued");
    });
    await page.waitFor(() => continuations > 0 || page.bridge.callsOf("SLOT_stopSync").length > 0, "the end of the time request");
    const label = JSON.stringify([answer.status, deviceFlags]);
    assert.deepStrictEqual(page.bridge.callsOf("SLOT_setTCTimes"), clock, label);
    assert.strictEqual(continuations, continued ? 1 : 0, label);
    if (!continued) assert.strictEqual(page.textId("pageInstrText"), "error_nonetworkconnection");

    // While the sync goes on a second request is refused and never continues.
    page.main().syncOngoing = true;
    page.main().getServerTimes(function () { continuations += 100; });
    assert.strictEqual(page.lines.pop(), "-D There is already a sync ongoing.");
    assert.ok(continuations < 100);
  }
});

test("first-time use opens the setup page, logs its address without the token, polls, and after a while offers the address again", async (t) => {
  let page;
  page = await loginPage(t, "deviceRegistered", { [POLL]: () => new Promise(() => {}) }, {
    phases: { FirstTimeUse: () => page.main().firstTimeDataDone() },
  });
  page.SyncMain().FIRST_TIME_USE_FADE_DELAY_MS = 0;
  await page.waitForCall("SLOT_openExternalLink");
  const address = "https://zemra.example/settings/device/firstTime?token=pub%22lic&deviceid=2A";
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_openExternalLink"), [[address]]);
  assert.ok(page.lines.includes("-D First time use Zemra address: " +
    "https://zemra.example/settings/device/firstTime?token=(hidden)&deviceid=2A"));
  assert.ok(!page.lines.some((line) => line.includes("pub%22lic")));
  assert.strictEqual(page.textId("index_header"), "progress_firsttimeuseheader");
  await page.waitFor(() => page.requestsTo(POLL).length === 1, "the long poll");

  await page.waitFor(() => page.bridge.variables.ftu_url === address, "the address kept for the help");
  const link = page.element("progress_syncmessage").find(".link");
  assert.strictEqual(link.attr("onclick"), "App.Common.openFTUhelp()");
  assert.strictEqual(page.window.App.Common.blinkId, null);
});

test("when the browser does not open, yes tries once more, and then offers the address to copy", async (t) => {
  let page;
  let opens = 0;
  page = await loginPage(t, "deviceRegistered", { [POLL]: () => new Promise(() => {}) }, {
    phases: { FirstTimeUse: () => page.main().firstTimeDataDone() },
    answers: { SLOT_openExternalLink: () => { opens++; return false; } },
  });
  await page.waitForCall("SLOT_openExternalLink");
  assert.strictEqual(page.textId("pageInstrText"), "error_message_openbrowser");
  assert.strictEqual(page.shownButtons(), "button_yes");
  assert.strictEqual(page.textId("button_yes"), "button_openweb");
  page.element("button_yes").click();
  page.element("button_yes").click();
  assert.strictEqual(opens, 2);
  assert.strictEqual(page.textId("pageInstrText"), "error_message_copyaddress");
  assert.strictEqual(page.shownButtons(), "button_save");
  page.element("button_save").click();
  page.element("button_save").click();
  assert.deepStrictEqual(page.bridge.callsOf("SLOT_copyToClipboard"),
    [["https://zemra.example/settings/device/firstTime?token=pub%22lic&deviceid=2A"]]);
});
