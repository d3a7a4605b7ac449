"use strict";
// The syntax gate of page scripts: the web view's engine (QtWebKit 5.212)
// understands ES2015 at most, so anything newer (async, ?., ??, **, ...) is
// refused here before it fails in the application.
const acorn = require("acorn");

// Returns "" when source parses as an ES2015 script, else the parser's message.
function es2015Error(source) {
  try {
    acorn.parse(source, { ecmaVersion: 2015, sourceType: "script" });
    return "";
  } catch (e) {
    return e.message;
  }
}

// The inline scripts of an HTML text (scripts with a src carry no code).
function inlineScripts(html) {
  const scripts = [];
  const pattern = /<script\b([^>]*)>([\s\S]*?)<\/script>/gi;
  let match;
  while ((match = pattern.exec(html)) !== null) {
    if (!/\bsrc\s*=/.test(match[1]) && match[2].trim()) scripts.push(match[2]);
  }
  return scripts;
}

module.exports = { es2015Error, inlineScripts };
