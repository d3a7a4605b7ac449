"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { es2015Error, inlineScripts } = require("../../support/pages/es2015");
const { RESOURCES, REPO } = require("../../support/pages/page_harness");

const STANDIN_PAGES = path.join(REPO, "tests", "support", "standins", "content");

function filesBelow(folder, extension) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === "lib" ? [] : filesBelow(full, extension);
    return entry.name.endsWith(extension) ? [full] : [];
  });
}

test("the gate refuses what the web view's engine cannot run", () => {
  const cases = [
    ["var a = 1; let b = () => a;", true],
    ["class A { m() { return `x${1}`; } }", true],
    ["async function f() {}", false],
    ["var x = a?.b;", false],
    ["var y = a ?? b;", false],
    ["var z = 2 ** 3;", false],
    ["import x from 'y';", false],
  ];
  for (const [source, accepted] of cases) {
    assert.strictEqual(es2015Error(source) === "", accepted, source);
  }
});

test("every page script and inline script of the built-in and the stand-in's pages is ES2015", () => {
  const scripts = filesBelow(RESOURCES, ".js").map((file) => [file, fs.readFileSync(file, "utf8")]);
  for (const page of filesBelow(RESOURCES, ".html").concat(filesBelow(STANDIN_PAGES, ".html"))) {
    inlineScripts(fs.readFileSync(page, "utf8")).forEach((s, i) => scripts.push([page + " script " + i, s]));
  }
  assert.ok(scripts.length >= 4, "found the framework scripts and the pages' inline scripts");
  for (const [name, source] of scripts) assert.strictEqual(es2015Error(source), "", name);
});
