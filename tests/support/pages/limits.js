"use strict";
// The limit of a test's wait for something that is sure to come (a page
// loaded, a bridge call, the stand-ins' start line, an answer): a limit for
// a hang, not a timing. It is sized for a loaded two-core machine, where
// work that takes a second alone can take thirty; a wait that reaches it has
// hung. A wait that shows something does NOT come keeps a short limit of
// its own.
const HANG_LIMIT_MS = 60000;

module.exports = { HANG_LIMIT_MS };
