"use strict";
// A page with jQuery and the common library, a fake bridge and a small
// stand-in of the sync page controller (App.syncMain) holding the English
// translation; effects are off so that animations end at once.
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { loadPage, RESOURCES, JQUERY } = require("../../support/pages/page_harness");

const ENGLISH_TEXT = fs.readFileSync(path.join(RESOURCES, "tr", "translations_en.json"), "utf8");

function english() {
  return JSON.parse(ENGLISH_TEXT);
}

function pageMarkup(body) {
  return "<!DOCTYPE html><html><head><meta charset=\"UTF-8\">" +
    "<script>var App = {};</script>" +
    "<script src=\"../lib/jquery-2.0.3.min.js\"></script>" +
    "<script src=\"../common.js\"></script>" +
    "<link rel=\"stylesheet\" id=\"cv_fonts\" href=\"../ui/css/fonts.css\">" +
    "</head><body>" + body + "</body></html>";
}

// options.body: markup of the page body; options.bridgeOptions: the fake
// bridge's answers, variables and settings; options.syncMain: members of the
// controller stand-in (false: none); options.i18n: the translation object
// (default: the English file as the controller would hold it).
async function commonPage(options = {}) {
  const page = await loadPage("ui/index.html", {
    html: pageMarkup(options.body || ""),
    url: options.url,
    bridgeOptions: options.bridgeOptions,
  });
  const { window } = page;
  window.jQuery.fx.off = true;
  if (options.syncMain !== false) {
    window.App.syncMain = Object.assign({
      i18n: options.i18n === undefined ? english() : options.i18n,
      reSyncCalls: 0,
      reSync() { this.reSyncCalls++; },
      errorCase() {},
    }, options.syncMain);
  }
  return Object.assign(page, {
    App: window.App,
    Common: window.App.Common,
    // Runs script text in the page, as the bridge evaluates its snippets.
    evaluate: (source) => window.eval(source),
    text: (id) => window.document.getElementById(id).textContent,
    visible: (id) => window.jQuery(window.document.getElementById(id)).css("display") !== "none",
  });
}

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on("data", (c) => chunks.push(c));
    request.on("end", () => resolve(Buffer.concat(chunks).toString()));
  });
}

// A loopback server for pages that make requests: the built-in resources
// (jQuery under its page name) plus `routes` (path, or path with query ->
// { status, type, body }, or a function of the request giving that or a
// promise of it). Keeps every request ({ method, url, headers, body, time,
// drop() to close its connection unanswered}). Resolves with
// { base, requests, close() }.
function serve(routes) {
  const requests = [];
  const server = http.createServer(async (request, reply) => {
    const body = await readBody(request);
    const entry = { method: request.method, url: request.url, headers: request.headers, body, time: Date.now() };
    Object.defineProperty(entry, "drop", { value: () => request.socket.destroy() });
    requests.push(entry);
    const url = request.url.split("?")[0];
    const route = routes[url] || routes[request.url];
    if (route) {
      const answer = await (typeof route === "function" ? route(entry) : route);
      reply.writeHead(answer.status || 200, { "Content-Type": answer.type || "application/json" });
      reply.end(answer.body === undefined ? "" : answer.body);
      return;
    }
    const file = url === "/lib/jquery-2.0.3.min.js" ? JQUERY : path.join(RESOURCES, path.normalize(url));
    if ((file !== JQUERY && !file.startsWith(RESOURCES + path.sep)) || !fs.existsSync(file)) {
      reply.writeHead(404);
      reply.end();
      return;
    }
    reply.writeHead(200);
    reply.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({
        base: "http://127.0.0.1:" + server.address().port,
        requests,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
      });
    });
  });
}

module.exports = { commonPage, english, serve, ENGLISH_TEXT };
