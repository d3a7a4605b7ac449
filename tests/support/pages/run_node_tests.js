"use strict";
// Runs node's test runner over every *.test.js below the given folders (the
// runner of this node version takes no patterns of its own).
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

function testFiles(folder) {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory() && entry.name !== "node_modules") found.push(...testFiles(full));
    else if (entry.isFile() && entry.name.endsWith(".test.js")) found.push(full);
  }
  return found.sort();
}

const files = process.argv.slice(2).flatMap((folder) => testFiles(path.resolve(folder)));
if (files.length === 0) {
  console.error("no *.test.js files found");
  process.exit(1);
}
const result = spawnSync(process.execPath, ["--test", ...files], { stdio: "inherit" });
process.exit(result.status === null ? 1 : result.status);
