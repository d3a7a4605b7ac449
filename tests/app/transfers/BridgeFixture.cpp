/*
 * Gives the transfer tests a page bridge over a small page that records its calls, plus helpers
 * that query the server process the suite starts. SetUpTestSuite starts the StandinProcess once on
 * fixed ports and makes a temporary folder; SetUp requires that start to have worked, then builds
 * the bridge through makeBridge, which writes kPage into that folder and loads it. The query
 * helpers read the process's control replies ("requests", "uploads", "fault") or the page's calls
 * array. read, write and transfer call the bridge, then use waitUntil until a PageAnswers total
 * grows.
 */
#include "BridgeFixture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTimer>

#include "Common.h"
#include "WebView.h"
#include "support/hang_limit.hpp"
#include "support/web/StandinProcess.h"
#include "support/web/WindowWaits.h"

using VantorLib::Common;

namespace {

// Each function pushes "name(arg,arg)" onto calls for pageCalls to filter. parseRemoteReply
// accepts only statuses 200 to 299 (204 true, 300 false); parseLocalReply accepts only the exact
// string "OK".
const char kPage[] = R"PAGE(<html><head><script>
var calls = [];
function record(name, args) { calls.push(name + "(" + Array.prototype.slice.call(args).join(",") + ")"); }
var App = { Common: {
  parseRemoteReply: function (status) { record("parseRemoteReply", arguments); return status >= 200 && status < 300; },
  parseLocalReply: function (flags, dialog) { record("parseLocalReply", arguments); return flags === "OK"; },
  setText: function (id, text) { record("setText", arguments); }
} };
function updateProgressbarStatus(name, phase, phases, value, ms) { record("updateProgressbarStatus", arguments); }
</script></head><body>bridge fixture</body></html>)PAGE";

// Suite-wide state, made in SetUpTestSuite and deleted in TearDownTestSuite; g_started keeps the
// start's result so that each SetUp can fail on it.
StandinProcess* g_standins = nullptr;
QTemporaryDir* g_pageFolder = nullptr;
bool g_started = false;

}  // namespace

// A start that fails fails each test (in SetUp): a failure in
// SetUpTestSuite would pass for a skip of the tests.
void BridgeFixture::SetUpTestSuite()
{
    // Qt's application proxy is turned off, so requests to the loopback ports go there directly.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    Common::setSettingsValue("proxytype", "0");
    // The key is built with Common::createBasicAuth from the stored login name and API key, then
    // handed to the process as --app-key.
    const QString key = QString::fromLatin1(Common::createBasicAuth(Common::getSettingsValue("apploginname"),
                                                                    Common::getSettingsValue("apploginapikey")));
    g_standins = new StandinProcess;
    // The ports are fixed (content 18530, service 18531); a failed start is only recorded here.
    g_started =
        g_standins->startOnFixedPorts({"--content-port", "18530", "--service-port", "18531", "--app-key", key});
    g_pageFolder = new QTemporaryDir;
}

void BridgeFixture::TearDownTestSuite()
{
    delete g_standins;
    g_standins = nullptr;
    delete g_pageFolder;
    g_pageFolder = nullptr;
}

void BridgeFixture::SetUp()
{
    ASSERT_TRUE(g_started) << g_standins->error().toStdString();
    bridge = makeBridge();
    ASSERT_TRUE(bridge);
}

std::unique_ptr<JsObject> BridgeFixture::makeBridge()
{
    // Built on content() with no path and no parent; the device id is saved before the page loads.
    // A failed load returns nullptr, which SetUp's ASSERT_TRUE(bridge) reports.
    auto made = std::make_unique<JsObject>(content(), nullptr);
    made->SLOT_saveVariable("tcdeviceid", "0000ABCD");
    const QUrl page = writePage(g_pageFolder->filePath("page.html"), kPage);
    if (!loadAndWait(made->webView(), page))
        return nullptr;
    return made;
}

void BridgeFixture::TearDown()
{
    // The bridge is destroyed here, so each test's bridge is gone before the next SetUp makes one.
    bridge.reset();
}

StandinProcess& BridgeFixture::standins()
{
    return *g_standins;
}

QString BridgeFixture::remote(const QString& path)
{
    return Common::getSettingsValue("remoteurl") + path;
}

QString BridgeFixture::content(const QString& path)
{
    return Common::getSettingsValue("contenturl") + path;
}

QJsonArray BridgeFixture::requestsTo(const QString& path)
{
    return requestsTo(path, standins());
}

QJsonArray BridgeFixture::requestsTo(const QString& path, const StandinProcess& server)
{
    QJsonArray matching;
    // Each call fetches the whole request log. The query is cut at the first '?', so "/v2/x?a=1"
    // matches "/v2/x".
    for (const QJsonValue& request : server.control("GET", "requests").array()) {
        if (request.toObject().value("path").toString().section('?', 0, 0) == path)
            matching.append(request);
    }
    return matching;
}

void BridgeFixture::fault(const QJsonObject& spec)
{
    ASSERT_FALSE(standins().control("POST", "fault", spec).isNull());
}

QStringList BridgeFixture::pageCalls(const QString& function) const
{
    QStringList matching;
    // The prefix includes "(", so asking for "setText" does not also match a function named
    // "setTextAll".
    const QVariantList calls = bridge->SLOT_evaluateJS("calls").toList();
    for (const QVariant& call : calls) {
        if (call.toString().startsWith(function + "("))
            matching << call.toString();
    }
    return matching;
}

bool BridgeFixture::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The single-shot timer is the deadline. WaitForMoreEvents blocks until some event arrives,
    // and the timer's own timeout is such an event, so the loop wakes at the deadline. done() is
    // checked once more, so a condition that was met by the last event still counts.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(timeoutMs);
    while (!done() && limit.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

QJsonObject BridgeFixture::uploadTo(const QString& path)
{
    // When several uploads match, each later one overwrites found, so the last in the server's
    // list wins; the object is empty when none match.
    QJsonObject found;
    for (const QJsonValue& upload : standins().control("GET", "uploads").array()) {
        if (upload.toObject().value("path").toString() == path)
            found = upload.toObject();
    }
    return found;
}

void BridgeFixture::read(PageAnswers& answers, const QString& url, const QString& method, bool useLocalBuffer,
                         const QString& showErrorDialog)
{
    // The count is taken before the call, so any new answer of the four kinds (including a fail or
    // a dialog) ends the wait.
    const int before = answers.count();
    bridge->SLOT_readBinaryFromRemote(url, method, "application/x-protobuf", useLocalBuffer, showErrorDialog);
    ASSERT_TRUE(waitUntil([&] { return answers.count() > before; }, test_limits::kHangLimitMs)) << url.toStdString();
}

void BridgeFixture::write(PageAnswers& answers, const QString& url, const QString& method, const QByteArray& body,
                          const QString& contentEncoding)
{
    const int before = answers.count();
    bridge->SLOT_writeBinaryToRemote(url, method, QString::fromLatin1(body.toBase64()), "application/x-protobuf",
                                     "application/json", contentEncoding);
    ASSERT_TRUE(waitUntil([&] { return answers.count() > before; }, test_limits::kHangLimitMs)) << url.toStdString();
}

void BridgeFixture::transfer(PageAnswers& answers, bool isWrite, const QString& path, bool useLocalBuffer)
{
    // path.mid(3) drops the first three characters, so "/v2/files" becomes "/files", which is
    // appended to the remote address.
    if (isWrite)
        write(answers, remote(path.mid(3)), "POST", "x");
    else
        read(answers, remote(path.mid(3)), "GET", useLocalBuffer);
}
