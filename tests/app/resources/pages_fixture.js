"use strict";
// The device list page and the settings panel inside the start page (the
// sync page fixture), with device pictures answered from a fixed set, a
// clock for the pages' long timers, and a stand-in for the native binary
// read that fetches from the loopback server as the bridge would.
const http = require("node:http");
const { HANG_LIMIT_MS } = require("../../support/pages/limits");
const { syncPage } = require("./sync_fixture");

// A window without a device: the controller shows the device list.
const NO_DEVICE = { tcdeviceid: "", tcstatus: "", currentuserdir: "", tcmodel: "", tcfullmodel: "" };
// Pictures that load; every other address fails as a missing image would.
const PICTURES = ["generic", "corvane", "kelvoz910", "kelvotarn"];

// Loads a device picture the way the web view would: known names load, others fail.
function answerPictures(page) {
  page.window.App.Common.requestImage = (address, loaded, failed) => {
    const name = decodeURIComponent(String(address).split("/").pop().replace(/\.png$/, ""));
    page.window.setTimeout(PICTURES.includes(name) ? loaded : failed, 0);
  };
}

// Timers of at least `from` ms wait for advance(); shorter ones run as usual.
function manualClock(window, from) {
  const realSet = window.setTimeout.bind(window);
  const realClear = window.clearTimeout.bind(window);
  const held = new Map();
  let now = 0;
  let nextId = 1e9;
  window.setTimeout = (fn, ms, ...args) => {
    if (!(ms >= from)) return realSet(fn, ms, ...args);
    held.set(nextId, { at: now + ms, run: () => fn(...args) });
    return nextId++;
  };
  window.clearTimeout = (id) => (held.has(id) ? held.delete(id) : realClear(id));
  return {
    pending: () => held.size,
    advance(ms) {
      now += ms;
      for (const [id, timer] of [...held].sort((a, b) => a[1].at - b[1].at)) {
        if (timer.at > now || !held.has(id)) continue;
        held.delete(id);
        timer.run();
      }
    },
  };
}

// The start page with the settings panel loaded; options as for syncPage,
// plus deviceList (a window without a device, so the device list shows),
// known (devices [id, hex, model] that the native side announces again when
// asked, after the call), pageAnswers (slot -> function(page, ...arguments),
// for answers that need the page) and clockFrom (timers of at least that
// many ms wait for page.clock.advance()).
async function pagesWindow(t, options = {}) {
  const deviceList = options.deviceList === true;
  let page;
  const announce = () => page.window.setTimeout(() => {
    for (const device of options.known || []) page.bridge.SIGNAL_tcAppeared.emit(...device);
  }, 0);
  const pageAnswers = {};
  for (const [slot, answer] of Object.entries(options.pageAnswers || {})) {
    pageAnswers[slot] = (...args) => answer(page, ...args);
  }
  page = await syncPage(t, Object.assign({}, options, {
    variables: Object.assign({}, deviceList ? NO_DEVICE : {}, options.variables),
    answers: Object.assign({ SLOT_reannounceTCs: announce }, deviceList ? { SLOT_isDeviceListDialog: true } : {},
      options.answers, pageAnswers),
  }));
  answerPictures(page);
  if (options.clockFrom) page.clock = manualClock(page.window, options.clockFrom);
  await page.waitFor(() => page.window.document.getElementById("generaltab") !== null, "the settings panel");
  await page.waitForCall(deviceList ? "SLOT_reannounceTCs" : "SLOT_showDialog");
  return Object.assign(page, {
    visible: (id) => page.element(id).length === 1 && page.element(id).css("display") !== "none",
    // The picture shown in the device image: its name and opacity.
    picture() {
      const image = page.window.jQuery(".devImg").first();
      const match = /img\/([^/"]+)\.png/.exec(image.css("background-image") || "");
      return { name: match ? decodeURIComponent(match[1]) : "", opacity: String(image.css("opacity")) };
    },
  });
}

// Native binary reads: fetches the address from the loopback server, keeps
// the address in "replyurl" and lets the page's remote parser choose between
// the read and the failure signal, as the bridge does. Answers with `status`
// instead of fetching when given (status 0: no network).
function nativeBinaryReads({ status } = {}) {
  const fetched = [];
  const read = (url) => new Promise((resolve) => {
    if (status !== undefined) return resolve({ status, body: Buffer.alloc(0) });
    http.get(url, { timeout: HANG_LIMIT_MS }, (reply) => {
      const chunks = [];
      reply.on("data", (c) => chunks.push(c));
      reply.on("end", () => resolve({ status: reply.statusCode, body: Buffer.concat(chunks) }));
    }).on("error", () => resolve({ status: 0, body: Buffer.alloc(0) }));
  });
  return {
    fetched,
    // A page answer (pagesWindow's pageAnswers).
    SLOT_readBinaryFromRemote(page, url, method, accept, buffered, flag) {
      read(url).then(({ status: code, body }) => {
        fetched.push({ url, accept, buffered, flag, status: code, body });
        page.bridge.variables.replyurl = url;
        if (page.window.App.Common.parseRemoteReply(String(code))) page.bridge.SIGNAL_fileRead.emit("", String(code), "");
        else page.bridge.SIGNAL_fail.emit("", String(code), "");
      });
    },
  };
}

module.exports = { pagesWindow, nativeBinaryReads, NO_DEVICE };
