"use strict";
// The start page with the real framework scripts and a fake bridge, served
// with the built-in resources by a loopback server that also stands in for
// the web service (routes: path -> answer, or function(request) -> answer or
// a promise of one). The 24 phase constructors are stubs defined before the
// page's scripts run, so no phase script is fetched: SelfUpdate passes the
// version check, DeviceInfo hands over `files`, Authenticate waits for the
// test, and every other phase reports that it is done. Effects are off so
// that animations end at once.
const fs = require("node:fs");
const path = require("node:path");
const { loadPage, RESOURCES } = require("../../support/pages/page_harness");
const { createFakeJSObject } = require("../../support/pages/fake_jsobject");
const { HANG_LIMIT_MS: WAIT_LIMIT_MS } = require("../../support/pages/limits");
const { serve } = require("./common_fixture");

const SYNC_STATES = "syncStates = {'Idle':'0','Loading':'1','TCFound':'2','TCIdling':'3','SyncOn':'4'," +
  "'SyncDone':'5','SyncError':'6','SyncInfo':'7','FwUpdateOnGoing':'8','FwUpdateDone':'9','FwUpdateError':'10'," +
  "'SystemBusy':'11','TCBusy':'12','WaitForIdling':'13'}; dialogTypes = {'PromptDialog':'0','QuickHelpDialog':'1'};";

const PHASE_NAMES = ["Authenticate", "SelfUpdate", "DeviceInfo", "UserSettings", "Exercises", "Activities",
  "Sensors", "SportProfiles", "TrainingTargets", "Routes", "Totals", "Fwupdate", "FirstTimeUse", "Sports", "Tests",
  "Histories", "Agps", "Languages", "Apkupdate", "Maps", "Downloads", "ResetSync", "PhysicalInfo", "Awards"];

function done(phase) {
  phase.window.App.syncMain.updateSyncStatus(phase.name, 100);
  phase.window.App.syncMain.syncPhaseReady();
}

// The stub phases. behaviours[obj_name](phase, argument) replaces a phase's run.
function definePhases(window, behaviours, files, runs, missing) {
  const defaults = {
    SelfUpdate: (phase) => window.App.syncMain.cvVersionCheckDone(),
    DeviceInfo: () => window.App.syncMain.processSynclogic({ files: files }),
    Authenticate: () => {},
  };
  for (const name of PHASE_NAMES.filter((n) => !missing.includes(n))) {
    const Phase = function (...endpoints) {
      Object.assign(this, { name, window, endpoints, syncStatus: 0, syncFailStatus: 0, showInSummary: false,
        finishText: "", moreInfoText: "" });
      if (name === "Authenticate") {
        this.secretToken = "s3cr3t";
        this.publicToken = "pub\"lic";
        this.firstTimeUse = false;
        this.getUserId = () => window.App.syncMain.runSyncPhases();
      }
    };
    Phase.prototype.runSyncPhase = function (argument) {
      runs.push(name);
      (behaviours[name] || defaults[name] || done)(this, argument);
    };
    window[name] = Phase;
  }
}

// The offline dialog: the page reads its files through the bridge, which
// answers with the built-in copies (offlinefiledir "resources"), the native
// page, text ids, buttons and script given.
function offlineAnswers(offline, bridge) {
  return Object.assign({
    SLOT_isOfflineDialog: true,
    SLOT_hasOfflineFile: true,
    SLOT_offlineFileName: "ui/progress.html",
    SLOT_readOfflineFile: (file) => setTimeout(() => {
      const text = fs.readFileSync(path.join(RESOURCES, file.replace(/^resources\//, "")), "utf8");
      bridge().SIGNAL_fileRead.emit(text, "OK", "");
    }, 0),
  }, offline);
}

// options: variables, settings, answers (of the bridge), routes (of the
// server), phases (behaviours by obj_name), files (the phase list), without
// (bridge members left out), missingPhases (obj_names left undefined, whose
// scripts the page fetches), offline (the offline dialog: true, or answers
// of its slots), url (the page's path, default /ui/index.html). The page is
// closed after the test t.
async function syncPage(t, options = {}) {
  const server = await serve(options.routes || {});
  const runs = [];
  let window;
  const waiters = [];
  const notify = () => waiters.slice().forEach((w) => w());
  const bridge = createFakeJSObject({
    settings: Object.assign({
      contenturl: server.base, remoteurl: server.base + "/service", zemraurl: "https://zemra.example",
      language: "en", offlinefiledir: "resources", openwebaftersync: "true",
    }, options.settings),
    variables: Object.assign({
      tcdeviceid: "2A", tcstatus: "OK", currentuserdir: "/U/0", tcmodel: "kelvoz910", tcfullmodel: "Kelvo Z910",
      login_api_encoded_key: "a2V5OnZhbHVl",
    }, options.variables),
    answers: Object.assign({
      SLOT_initSyncStatesJson: () => window.eval(SYNC_STATES),
    }, options.offline ? offlineAnswers(options.offline === true ? {} : options.offline, () => bridge) : {},
    options.answers),
    without: options.without,
  });
  // Waits are checked again whenever something is recorded.
  const notifyOn = (list) => {
    const push = list.push.bind(list);
    list.push = (...entries) => { const n = push(...entries); notify(); return n; };
  };
  notifyOn(bridge.calls);
  notifyOn(server.requests);
  t.after(() => server.close());
  const page = await loadPage("ui/index.html", {
    url: server.base + (options.url || "/ui/index.html"),
    bridge,
    beforeScripts(w) {
      window = w;
      definePhases(w, options.phases || {}, options.files || [], runs, options.missingPhases || []);
    },
  });
  t.after(() => page.window.close());
  page.window.jQuery.fx.off = true;
  notifyOn(page.lines);
  new page.window.MutationObserver(notify).observe(page.window.document.documentElement,
    { subtree: true, childList: true, attributes: true, characterData: true });

  const $ = page.window.jQuery;
  return Object.assign(page, {
    server,
    runs,
    main: () => page.window.App.syncMain,
    SyncMain: () => page.window.eval("SyncMain"),
    evaluate: (source) => page.window.eval(source),
    element: (id) => $(page.window.document.getElementById(id)),
    text: (id) => $(page.window.document.getElementById(id)).text(),
    // The text id shown in the element (its own "textid" or that of its text span).
    textId(id) {
      const element = $(page.window.document.getElementById(id));
      return element.attr("textid") || element.find("[textid]").first().attr("textid") || "";
    },
    shownButtons: () => $("#buttons .button").filter(function () { return $(this).css("display") !== "none"; })
      .map(function () { return this.id; }).get().join(","),
    states: () => bridge.callsOf("SLOT_changeSyncState").map((args) => Number(args[0])),
    requestsTo: (prefix) => server.requests.filter((r) => r.url.startsWith(prefix)),
    // Resolves when check() holds, checked on every bridge call, console line, request and page change.
    waitFor(check, what = "condition") {
      return new Promise((resolve, reject) => {
        if (check()) return resolve();
        const waiter = () => {
          if (!check()) return;
          clearTimeout(timer);
          waiters.splice(waiters.indexOf(waiter), 1);
          resolve();
        };
        const timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(waiter), 1);
          reject(new Error(what + " did not happen within " + WAIT_LIMIT_MS + " ms:\n" + page.lines.join("\n")));
        }, WAIT_LIMIT_MS);
        waiters.push(waiter);
      });
    },
    waitForCall(slot, count = 1) {
      return this.waitFor(() => bridge.callsOf(slot).length >= count, slot + " x" + count);
    },
    waitForLine(text) {
      return this.waitFor(() => page.lines.some((line) => line.startsWith(text)), "\"" + text + "\"");
    },
  });
}

module.exports = { syncPage, SYNC_STATES, PHASE_NAMES };
