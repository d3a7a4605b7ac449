"use strict";
// A page with jQuery, endpoint.js and common.js (the test fake filling in
// what common.js lacks), a fake bridge and a recording App.syncMain, as the
// endpoint tests need it. The reply parsers are wrapped so that a test sees
// which of them ran, and they still answer as the library does.
const fs = require("node:fs");
const path = require("node:path");
const { HANG_LIMIT_MS: WAIT_LIMIT_MS } = require("../../support/pages/limits");
const { loadPage, runScript } = require("../../support/pages/page_harness");

const PAGE = `<!DOCTYPE html>
<html><head>
<script type="text/javascript" src="../lib/jquery-2.0.3.min.js"></script>
<script type="text/javascript">var App = {};</script>
<script type="text/javascript" src="../endpoint.js"></script>
<script type="text/javascript" src="../common.js"></script>
</head><body></body></html>`;

const COMMON_FAKE = fs.readFileSync(path.join(__dirname, "common_fake.js"), "utf8");
const CONTENT_BASE = "http://127.0.0.1:9/web";
const REMOTE_BASE = "http://127.0.0.1:9/v2";

// options.url: the page's address (a content server's, for real requests);
// options.bridgeOptions: see createFakeJSObject; options.contentBase: the
// content endpoint's base address.
async function endpointPage(options = {}) {
  const page = await loadPage("ui/endpoints.html", { html: PAGE, url: options.url, bridgeOptions: options.bridgeOptions });
  if (page.errors.length) throw new Error("page errors: " + page.errors.join("\n"));
  runScript(page.window, COMMON_FAKE);
  const { App } = page.window;
  const events = [];
  const waiting = [];
  const recording = (name, through) => function (...args) {
    events.push([name, args]);
    for (const waiter of waiting.splice(0)) waiter();
    return through ? through.apply(this, args) : undefined;
  };
  App.Common.parseLocalReply = recording("parseLocalReply", App.Common.parseLocalReply);
  App.Common.parseRemoteReply = recording("parseRemoteReply", App.Common.parseRemoteReply);
  App.syncMain = {
    eContent: { path: options.contentBase === undefined ? CONTENT_BASE : options.contentBase },
    errorCase: recording("errorCase"),
  };
  return Object.assign(page, {
    App,
    events,
    // Callbacks that record into the same list as the parsers and the dialog.
    callbacks(prefix = "") {
      return { success: recording(prefix + "success"), error: recording(prefix + "error") };
    },
    variable: (key) => page.bridge.variables[key] || "",
    // Console lines of the page that begin with text.
    logged: (text) => page.lines.filter((line) => line.startsWith(text)),
    // Resolves when an event whose name is one of names has been recorded
    // (a callback, a reply parser or the error dialog).
    waitFor(names, limitMs = WAIT_LIMIT_MS) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("none of " + names + " within " + limitMs + " ms: " +
          JSON.stringify(plain(events)))), limitMs);
        const check = () => {
          const found = events.find(([name]) => names.includes(name));
          if (found) {
            clearTimeout(timer);
            resolve(found);
          } else {
            waiting.push(check);
          }
        };
        check();
      });
    },
    // Resolves after the timers and callbacks already due have run.
    settle: () => new Promise((resolve) => page.window.setTimeout(resolve, 0)),
  });
}

// The promise's outcome, or a failure when it has not settled within limitMs.
function within(promise, what, limitMs = WAIT_LIMIT_MS) {
  let timer;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(what + " did not happen within " + limitMs + " ms")), limitMs);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// Plain copies of the recorded arguments (page objects compare by identity otherwise).
function plain(events) {
  const copy = (a) => {
    if (Array.isArray(a)) return Array.from(a);
    return a && typeof a === "object" ? "<object>" : a;
  };
  return events.map(([name, args]) => [name, args.map(copy)]);
}

module.exports = { endpointPage, plain, within, CONTENT_BASE, REMOTE_BASE };
