/*
 * Writes a fixed HTML page into a temporary folder, loads it in the bridge's web view, publishes
 * the bridge to page script as JSObject and connects a recorder to a fixed list of its signals.
 * The page's App.Common.parseLocalReply logs each call, including the type of its second argument.
 * It returns the global verdict, or, while verdict is null, whether flags contains "OK". load must
 * run first, because run dereferences _bridge.
 */
#include "BridgePage.h"

#include <QWebFrame>
#include <QWebPage>

#include "JsObject.h"
#include "WebView.h"
#include "support/web/WindowWaits.h"

namespace {

const char kPage[] = R"(<html><body><script>
var calls = [];
var parserCalls = [];
var verdict = null;
var App = {Common: {parseLocalReply: function (flags, showDialog) {
  parserCalls.push([flags, showDialog, typeof showDialog]);
  return verdict === null ? flags.indexOf("OK") >= 0 : verdict;
}}};
function record(name) {
  var handler = function () { calls.push([name].concat(Array.prototype.slice.call(arguments))); };
  JSObject[name].connect(handler);
}
function recordAll() {
  ["SIGNAL_fileRead", "SIGNAL_fileWritten", "SIGNAL_fileMerged", "SIGNAL_fail", "SIGNAL_dirCreated",
   "SIGNAL_entriesRemoved", "SIGNAL_tcTimesSet", "SIGNAL_tcTimesGet", "SIGNAL_returnSubdirs",
   "SIGNAL_returnDailyEntries", "SIGNAL_returnCalendarEntries", "SIGNAL_entriesReceived",
   "SIGNAL_returnFreeSpace", "SIGNAL_cleanupDone", "SIGNAL_batteryStatusReceived", "SIGNAL_backupDone",
   "SIGNAL_backupRevertDone", "SIGNAL_challengeTokenReceived", "SIGNAL_getNextTimeZoneTransitionDone",
   "SIGNAL_firmwareDataCopied", "SIGNAL_continueWithDevice"].forEach(record);
}
</script></body></html>)";

}  // namespace

bool BridgePage::load(JsObject* bridge)
{
    _bridge = bridge;
    const QUrl url = writePage(_dir.filePath(QStringLiteral("bridge.html")), QByteArray(kPage));
    if (!loadAndWait(bridge->webView(), url))
        return false;
    bridge->webView()->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("JSObject"), bridge);
    // Publishing happens after the load finishes, and recordAll then connects in that frame; the
    // typeof check reports whether JSObject is visible there.
    return run(QStringLiteral("recordAll(); typeof JSObject")).toString() == QLatin1String("object");
}

QVariant BridgePage::run(const QString& script) const
{
    return _bridge->webView()->page()->mainFrame()->evaluateJavaScript(script);
}

QString BridgePage::takeCalls() const
{
    // splice(0) returns every entry and empties the array, so each call sees only what came after
    // the one before.
    return run(QStringLiteral("JSON.stringify(calls.splice(0))")).toString();
}

QString BridgePage::takeParserCalls() const
{
    return run(QStringLiteral("JSON.stringify(parserCalls.splice(0))")).toString();
}
