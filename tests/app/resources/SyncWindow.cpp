#include "SyncWindow.h"

#include <QEventLoop>
#include <QSize>
#include <QTimer>
#include <QWebFrame>
#include <cstdio>

SyncWindow::SyncWindow(const StandinProcess& standins) : _standins(standins)
{
    // Room for the sync window's page, as the window gives it.
    page.setViewportSize(QSize(640, 520));
    bridge.attach(page.mainFrame());
    page.publish("JSObject", &bridge);
    for (const char* key : {"contenturl", "remoteurl", "zemraurl"})
        bridge.settings.insert(key, standins.value(key));
    bridge.settings.insert("language", "en");
    bridge.settings.insert("offlinefiledir", "resources");
    // The application key is stored as login_api_encoded_key, which the bridge's remote writes
    // send as the Basic authorization value.
    bridge.variables = {{"tcdeviceid", "2A"},         {"tcstatus", "OK"},
                        {"currentuserdir", "/U/0"},   {"tcmodel", "kelvoz910"},
                        {"tcfullmodel", "Kelvo Z910"}, {"login_api_encoded_key", standins.value("app_key")}};
}

QString SyncWindow::idlePhases()
{
    const QStringList names = {"Authenticate", "SelfUpdate",   "DeviceInfo", "UserSettings", "Exercises",
                               "Activities",   "Sensors",      "SportProfiles", "TrainingTargets", "Routes",
                               "Totals",       "Fwupdate",     "FirstTimeUse", "Sports", "Tests",
                               "Histories",    "Agps",         "Languages", "Apkupdate", "Maps",
                               "Downloads",    "ResetSync",    "PhysicalInfo", "Awards"};
    QString script;
    // Each name becomes a global constructor that sets its own name, with a runSyncPhase that does
    // nothing; "Maps", for example, gives window.Maps = function () { this.name = 'Maps'; }; plus
    // an empty Maps.prototype.runSyncPhase.
    for (const QString& name : names)
        script += "window." + name + " = function () { this.name = '" + name +
                  "'; }; window." + name + ".prototype.runSyncPhase = function () {};";
    // This comes after the loop's definitions, so it replaces the empty SelfUpdate phase with one
    // that reports the version check as done.
    return script + "SelfUpdate.prototype.runSyncPhase = function () { App.syncMain.cvVersionCheckDone(); };";
}

bool SyncWindow::open(const QString& address)
{
    // With an empty address the page is the content server's start page, contenturl +
    // "/ui/index.html".
    return page.load(QUrl(address.isEmpty() ? _standins.value("contenturl") + "/ui/index.html" : address));
}

bool SyncWindow::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    // If the condition already holds, no loop is entered, so there is no wait.
    if (done())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // The condition is checked only when one of the two signals arrives. A change that comes
    // without a bridge call or a console line is seen only at the final check after the timeout.
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    const auto calls = QObject::connect(&bridge, &SyncWindowBridge::SIGNAL_called, &loop, check);
    const auto lines = QObject::connect(&page, &WebPageProbe::SIGNAL_consoleLine, &loop, check);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    loop.exec();
    // These connections capture locals by reference, so they are dropped before the locals go out
    // of scope.
    QObject::disconnect(calls);
    QObject::disconnect(lines);
    // The condition is checked once more, so a loop that ended on the timer still returns true if
    // the condition holds by then.
    return done();
}

bool SyncWindow::waitForCall(const QString& call, int count, int timeoutMs)
{
    // Calls are counted by whole recorded text, so "SLOT_stopSync(true)" with count 2 needs two
    // identical records; "SLOT_stopSync(false)" does not count.
    if (waitUntil([&] { return bridge.calls().count(call) >= count; }, timeoutMs))
        return true;
    std::fprintf(stderr, "the bridge call %s did not come %d times within %d ms\n", qPrintable(call), count, timeoutMs);
    return false;
}

bool SyncWindow::waitForConsole(const QString& text, int timeoutMs)
{
    const auto logged = [&] {
        // Every console line logged so far is scanned, not only new ones, and a prefix match is
        // enough.
        for (const QString& line : page.consoleLines())
            if (line.startsWith(text))
                return true;
        return false;
    };
    if (waitUntil(logged, timeoutMs))
        return true;
    std::fprintf(stderr, "the console line \"%s\" did not come within %d ms\n", qPrintable(text), timeoutMs);
    return false;
}

QString SyncWindow::textIdIn(const QString& elementId)
{
    // The element's own textid is used if it has one, otherwise the first descendant with a
    // textid. The result is '' when neither has one or the id matches no element.
    return js("(function (e) { var t = e.attr('textid') ? e : e.find('[textid]').first(); return t.attr('textid') || ''; })"
              "($(document.getElementById('" + elementId + "')))")
        .toString();
}

QString SyncWindow::shownButtons()
{
    // Visibility is judged by the computed display alone.
    return js("$('#buttons .button').filter(function () { return $(this).css('display') !== 'none'; })"
              ".map(function () { return this.id; }).get().join(',')")
        .toString();
}
