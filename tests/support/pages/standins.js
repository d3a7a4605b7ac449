"use strict";
// Starts the loopback stand-ins (tests/support/standins/standins.py) for a
// node test and stops them again. The process also stops by itself when its
// standard input closes or it has been idle, so a crashed test leaves nothing.
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const https = require("node:https");
const path = require("node:path");
const readline = require("node:readline");
const { HANG_LIMIT_MS } = require("./limits");

const SCRIPT = path.resolve(__dirname, "..", "standins", "standins.py");
const START_LIMIT_MS = HANG_LIMIT_MS;
const REQUEST_LIMIT_MS = HANG_LIMIT_MS;
// They stop when this process closes their standard input; the idle stop is
// only for stand-ins left behind, and must not cut off a slow test.
const IDLE_LIMIT_S = "600";

async function startStandins(args = []) {
  const child = spawn("/usr/bin/python3", [SCRIPT, "--stop-on-eof", "--idle-timeout", IDLE_LIMIT_S, ...args], {
    stdio: ["pipe", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  const info = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("stand-ins did not start: no start line within " + START_LIMIT_MS +
      " ms; " + (stderr ? "standard error: " + stderr : "nothing on standard error"))), START_LIMIT_MS);
    readline.createInterface({ input: child.stdout }).once("line", (line) => {
      clearTimeout(timer);
      resolve(JSON.parse(line));
    });
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error("stand-ins did not start: they exited with " + (signal || "status " + code) +
        " before printing their start line; " + (stderr ? "standard error: " + stderr : "nothing on standard error")));
    });
  });
  const token = info.control;
  const exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
  return Object.assign(info, {
    child,
    exited,
    stderr: () => stderr,
    basicAuth: "Basic " + info.app_key,
    ca: info.ca ? fs.readFileSync(info.ca) : undefined,
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill("SIGKILL"), START_LIMIT_MS);
      await exited;
      clearTimeout(timer);
    },
    // A control request (requests, uploads, fault, sso/signin; see the README).
    control(method, what, body) {
      return request(info.content + "/_control/" + what, {
        method, body: body && JSON.stringify(body), ca: this.ca,
        headers: { "X-Standin-Control": token },
      });
    },
  });
}

// One bounded request: { status, headers, body (Buffer), json() }.
function request(url, { method = "GET", headers = {}, body, ca, timeout = REQUEST_LIMIT_MS } = {}) {
  const client = url.startsWith("https:") ? https : http;
  if (body !== undefined) headers = Object.assign({ "Content-Length": Buffer.byteLength(body) }, headers);
  return new Promise((resolve, reject) => {
    const req = client.request(url, { method, headers, ca, timeout }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => {
        const data = Buffer.concat(chunks);
        resolve({ status: res.statusCode, headers: res.headers, body: data, json: () => JSON.parse(data) });
      });
    });
    req.on("timeout", () => req.destroy(new Error(method + " " + url + " timed out after " + timeout + " ms")));
    req.on("error", reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

module.exports = { startStandins, request };
