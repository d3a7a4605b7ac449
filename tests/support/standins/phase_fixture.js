"use strict";
// Runs the stand-in phase scripts in jsdom against a small fake of the page
// framework: a recording App.syncMain and App.Common, a device endpoint over
// an in-memory file tree, and a user endpoint that really uploads to the web
// service stand-in (as the bridge would, with the Base64 text decoded).
const fs = require("node:fs");
const path = require("node:path");
const { loadPage, runScript, RESOURCES } = require("../pages/page_harness");
const { HANG_LIMIT_MS: LOAD_LIMIT_MS } = require("../pages/limits");
const { request } = require("../pages/standins");

// files: absolute device path -> Buffer. Folders follow from the paths.
function fakeDevice(files, userDir = "/U/0") {
  const join = (p) => (p.startsWith("/") ? p : userDir + "/" + p);
  const below = (folder) => Object.keys(files).filter((f) => f.startsWith(folder + "/"));
  return {
    reads: [],
    read(p, syncObj, success, error) {
      const path = join(p);
      this.reads.push(path);
      if (files[path]) success(files[path].toString("base64"), "OK", "");
      else error("", "FILE_OR_DIR_NOT_FOUND, FILE_OPERATION_FAILED", "");
    },
    // Every daily folder below the user folder and every entry below each, relative to it.
    getDailyEntries(syncObj, returnFunction, p) {
      const entries = new Set();
      for (const file of below(userDir)) {
        const parts = file.slice(userDir.length + 1).split("/");
        if (!/^\d{8}$/.test(parts[0])) continue;
        for (let i = 1; i <= parts.length; i++) entries.add(parts.slice(0, i).join("/"));
      }
      returnFunction(Array.from(entries).sort());
    },
    // Protobuf records come as Base64 text, as from the page.
    write(p, syncObj, success, error, contentType, content) {
      files[join(p)] = Buffer.from(content, "base64");
      success("", "OK", "");
    },
    getEntries(syncObj, success, error, p) {
      const folder = join(p);
      const direct = below(folder).filter((f) => !f.slice(folder.length + 1).includes("/"));
      if (direct.length) success(direct, "OK");
      else error("", "FILE_OR_DIR_NOT_FOUND, FILE_OPERATION_FAILED");
    },
  };
}

function uploadingEndpoint(standins, base) {
  return {
    path: base,
    // Binary types come as Base64 text (as from the bridge), JSON parsed.
    read(u, syncObj, success, error, contentType, acceptType) {
      request(base + u, { headers: { Authorization: standins.basicAuth, Accept: acceptType || contentType } }).then(
        (reply) => {
          if (reply.status >= 300) error("error", reply.status, { status: reply.status });
          else if (String(contentType).includes("json")) success(reply.json(), String(reply.status), "");
          else success(reply.body.toString("base64"), String(reply.status), "");
        }, (e) => error("error", 0, { status: 0, statusText: e.message }));
    },
    write(u, syncObj, success, error, contentType, acceptType, content, httpMethod) {
      request(base + u, {
        method: httpMethod || "POST",
        body: Buffer.from(content, "base64"),
        headers: { Authorization: standins.basicAuth, "Content-Type": contentType, Accept: acceptType },
      }).then((reply) => {
        if (reply.status < 300) success(reply.body.toString(), String(reply.status), "");
        else error("error", reply.status, { status: reply.status });
      }, (e) => error("error", 0, { status: 0, statusText: e.message }));
    },
  };
}

// A recording stand-in of App.syncMain; `finished` settles when a phase
// reports its end or the error dialog opens.
function fakeSyncMain() {
  const calls = [];
  let settle;
  const finished = new Promise((resolve, reject) => {
    settle = resolve;
    setTimeout(() => reject(new Error("phase did not finish within " + LOAD_LIMIT_MS + " ms")), LOAD_LIMIT_MS).unref();
  });
  const record = (name, ends) => function (...args) {
    calls.push({ name, args });
    if (ends) settle(name);
  };
  return {
    calls,
    finished,
    callsOf: (name) => calls.filter((c) => c.name === name).map((c) => c.args),
    updateSyncStatus: record("updateSyncStatus"),
    syncPhaseReady: record("syncPhaseReady", true),
    errorCase: record("errorCase", true),
    processSynclogic: record("processSynclogic", true),
    cvVersionCheckDone: record("cvVersionCheckDone", true),
    startLoginSso: record("startLoginSso", true),
    runSyncWithLogin: record("runSyncWithLogin", true),
    runSyncPhases: record("runSyncPhases", true),
    firstTimeDataDone: record("firstTimeDataDone", true),
    resetSyncOngoing: true,
  };
}

// The English texts, which the fake App.Common gives the phases (without
// resolving tags).
const ENGLISH = JSON.parse(fs.readFileSync(path.join(RESOURCES, "tr", "translations_en.json"), "utf8"));

// A page with App, a fake syncMain and App.Common (overrides in `common`),
// and the given phase scripts run in it.
async function pageWithPhases(scripts, common = {}) {
  const page = await loadPage("ui/index.html", { html: "<!DOCTYPE html><html><body></body></html>" });
  const { window } = page;
  window.App = { syncMain: fakeSyncMain(), Common: Object.assign({
    parsed: [],
    getUsername: () => "",
    getPassword: () => "",
    getText: (key) => (Object.prototype.hasOwnProperty.call(ENGLISH, key) ? ENGLISH[key] : key),
    parseLocalReply(flags) { this.parsed.push(["local", flags]); return false; },
    parseRemoteReply(status) { this.parsed.push(["remote", status]); return false; },
    findSyncResource: (name, cont) => cont("", 404, { status: 404 }),
  }, common) };
  for (const source of scripts) runScript(window, source);
  return Object.assign(page, { App: window.App });
}

module.exports = { fakeDevice, uploadingEndpoint, pageWithPhases };
