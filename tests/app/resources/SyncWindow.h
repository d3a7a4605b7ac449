#pragma once

#include <QStringList>
#include <QVariant>
#include <functional>

#include "SyncWindowBridge.h"
#include "support/web/StandinProcess.h"
#include "support/web/WebPageProbe.h"
#include "support/hang_limit.hpp"

// One sync window in the real web engine: the start page of the content
// server stand-in with the bridge double, set up as for a training computer
// with a user folder (model "kelvoz910", hexadecimal id "2A", status "OK")
// and the stand-ins' settings and application key; tests change the
// bridge's maps before open(). Every wait is bounded. GUI thread only.
class SyncWindow
{
public:
    explicit SyncWindow(const StandinProcess& standins);

    // A script defining the 24 phase constructors, whose phases do nothing
    // but the self-update's, which passes the version check: for a page whose
    // scripts are all present and whose sync waits in its authentication.
    static QString idlePhases();

    // Loads the start page from the content server, or from the given address.
    bool open(const QString& address = QString());

    // Waits until the bridge has been called with exactly this call (such as
    // "SLOT_stopSync(true)") count times in all.
    bool waitForCall(const QString& call, int count = 1, int timeoutMs = test_limits::kHangLimitMs);
    // Waits until the page has logged a console line that begins with text.
    bool waitForConsole(const QString& text, int timeoutMs = test_limits::kHangLimitMs);
    // Waits until done() holds; it is checked on every bridge call and console line.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);

    QVariant js(const QString& script) { return page.evaluate(script); }
    // Runs the script for its effects. Its value is dropped in the page: the
    // engine would copy an object value, such as a jQuery set with the page's
    // elements, into a QVariant member by member, which takes seconds.
    void run(const QString& script) { page.evaluate(script + "\n;void 0;"); }
    // The text id of the text shown in the element (from its "textid").
    QString textIdIn(const QString& elementId);
    // Ids of the shown buttons of the progress page's button row, joined by ",".
    QString shownButtons();

    SyncWindowBridge bridge;
    WebPageProbe page;

private:
    const StandinProcess& _standins;
};
