#pragma once

// The application's last steps, once everything that could still set a
// value or write a line has gone: the settings' last write, then the log's
// footer. A failed write is the line before the footer; after the footer no
// log is made again (Logger::drop()). GUI thread only.
class ApplicationEnd {
public:
    static void finish();
    // Makes finish() run also when the process ends through exit() while the
    // application runs: Qt ends it so when its display connection breaks,
    // as at the end of the desktop session. Once per process.
    static void finishAlsoAtExit();
};
