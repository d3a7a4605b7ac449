"use strict";
// Loads a page of app/resources (or any markup) into jsdom the way the web
// view would: its scripts and style sheets by their relative links, jQuery
// from the npm package under the name the pages load, the fake JSObject in
// place before the first script runs. Script errors and console lines are
// collected for the test.
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL, fileURLToPath } = require("node:url");
const { JSDOM, ResourceLoader, VirtualConsole } = require("jsdom");
const { createFakeJSObject } = require("./fake_jsobject");
const { HANG_LIMIT_MS: LOAD_LIMIT_MS } = require("./limits");

const REPO = path.resolve(__dirname, "..", "..", "..");
const RESOURCES = path.join(REPO, "app", "resources");
const JQUERY = path.join(REPO, "node_modules", "jquery", "dist", "jquery.min.js");
const JQUERY_NAME = "lib/jquery-2.0.3.min.js";

// Serves file: links below the repository, jQuery by its page name; refuses the rest.
class RepoLoader extends ResourceLoader {
  fetch(url, options) {
    if (url.startsWith("file:")) {
      const file = fileURLToPath(url.split("?")[0].split("#")[0]);
      const target = file.endsWith(path.sep + JQUERY_NAME.split("/").join(path.sep)) ? JQUERY : file;
      if (target.startsWith(REPO + path.sep) && fs.existsSync(target)) {
        return Promise.resolve(fs.readFileSync(target));
      }
      return Promise.reject(new Error("no such file: " + url));
    }
    if (url.startsWith("http://127.0.0.1:") || url.startsWith("http://[::1]:")) return super.fetch(url, options);
    return Promise.reject(new Error("refused outside loopback: " + url));
  }
}

function collectingConsole() {
  const virtualConsole = new VirtualConsole();
  const lines = [];
  const errors = [];
  for (const level of ["log", "info", "warn", "error", "debug"]) {
    virtualConsole.on(level, (...args) => lines.push(args.join(" ")));
  }
  virtualConsole.on("jsdomError", (e) => errors.push(e.detail ? String(e.detail.stack || e.detail) : e.message));
  return { virtualConsole, lines, errors };
}

// Loads app/resources/<page> (or options.html at options.url) and resolves
// when the page's load event has fired: { window, $, bridge, lines, errors }.
// options.bridge: a fake bridge (default createFakeJSObject(options.bridgeOptions));
// options.beforeScripts(window): runs before the first script of the page.
function loadPage(page, options = {}) {
  const file = path.join(RESOURCES, page);
  const html = options.html !== undefined ? options.html : fs.readFileSync(file, "utf8");
  const bridge = options.bridge || createFakeJSObject(options.bridgeOptions);
  const { virtualConsole, lines, errors } = collectingConsole();
  const dom = new JSDOM(html, {
    url: options.url || pathToFileURL(file).href,
    runScripts: "dangerously",
    resources: new RepoLoader(),
    pretendToBeVisual: true,
    virtualConsole,
    beforeParse(window) {
      window.JSObject = bridge;
      if (options.beforeScripts) options.beforeScripts(window);
    },
  });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the page's load event did not come within " + LOAD_LIMIT_MS + " ms")), LOAD_LIMIT_MS);
    dom.window.addEventListener("load", () => {
      clearTimeout(timer);
      resolve({ dom, window: dom.window, $: dom.window.jQuery, bridge, lines, errors });
    });
  });
}

// Runs a script text in the page's global scope, as a script element would.
function runScript(window, source) {
  const element = window.document.createElement("script");
  element.textContent = source;
  window.document.body.appendChild(element);
}

module.exports = { loadPage, runScript, REPO, RESOURCES, JQUERY };
