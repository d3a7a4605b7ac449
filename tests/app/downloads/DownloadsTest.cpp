#include "DownloadsTest.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTimer>

#include "Common.h"
#include "JsObject.h"
#include "WebView.h"
#include "support/web/WindowWaits.h"

using VantorLib::Common;

StandinProcess* DownloadsTest::_standins = nullptr;
bool DownloadsTest::_started = false;

namespace {

// Each stub pushes its call into calls; parseRemoteReply returns verdict when set, else status <
// 300 (404 gives false); countMyProgress returns its arguments, which updateSyncStatus records
// after 'progress'.
const QByteArray kRecordingPage = R"(<html><body><script>
var calls = [];
var verdict = null;
var App = {
  Common: {
    setText: function (id, text, numbers) { calls.push(['setText', id, text].concat(numbers || [])); },
    parseRemoteReply: function (status) {
      calls.push(['parseRemoteReply', status]);
      return verdict === null ? status < 300 : verdict;
    },
    countMyProgress: function (phases, phase, scale, percent) { return [phases, phase, scale, percent]; }
  },
  syncMain: {
    updateSyncStatus: function (name, progress) { calls.push(['progress'].concat(progress)); }
  }
};
</script></body></html>)";

}  // namespace

// A start that fails fails each test (in SetUp): a failure in
// SetUpTestSuite would pass for a skip of the tests.
void DownloadsTest::SetUpTestSuite()
{
    _standins = new StandinProcess;
    _started = _standins->startOnFixedPorts({"--content-port", "18540", "--service-port", "18541"});
}

void DownloadsTest::TearDownTestSuite()
{
    delete _standins;
    _standins = nullptr;
}

void DownloadsTest::SetUp()
{
    ASSERT_TRUE(_started) << _standins->error().toStdString();
    ASSERT_EQ(Common::getSettingsValue("contenturl"), _standins->value("contenturl"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    Common::setSettingsValue("proxytype", "0");
    Common::setSettingsValue("secondtimeuse", "1");
}

QJsonArray DownloadsTest::requests(const QString& prefix)
{
    QJsonArray matching;
    for (const QJsonValue& request : _standins->control("GET", "requests").array())
        if (request.toObject().value("path").toString().startsWith(prefix))
            matching.append(request);
    return matching;
}

void DownloadsTest::fault(const QJsonObject& spec)
{
    ASSERT_FALSE(_standins->control("POST", "fault", spec).isNull());
}

void DownloadsTest::loadRecordingPage(JsObject& bridge)
{
    const QUrl page = writePage(_pages.filePath("recording.html"), kRecordingPage);
    ASSERT_TRUE(loadAndWait(bridge.webView(), page));
    // Proves the page's script ran before a test relies on its stubs.
    ASSERT_EQ(bridge.SLOT_evaluateJS("typeof App.Common.setText").toString(), "function");
}

QJsonArray DownloadsTest::calls(JsObject& bridge)
{
    // Serialized in the page and parsed here, because evaluateJS is read back as text.
    return QJsonDocument::fromJson(bridge.SLOT_evaluateJS("JSON.stringify(calls)").toString().toUtf8()).array();
}

QStringList DownloadsTest::waitForAnswer(JsObject& bridge, int timeoutMs)
{
    QStringList answer;
    QEventLoop loop;
    const auto record = [&](const QString& signal) {
        return [&answer, &loop, signal](const QString& a, const QString& b, const QString& c) {
            // Only the first answer is kept; a later signal still quits the loop.
            if (answer.isEmpty())
                answer = QStringList{signal, a, b, c};
            loop.quit();
        };
    };
    const auto read = QObject::connect(&bridge, &JsObject::SIGNAL_fileRead, record("fileRead"));
    const auto fail = QObject::connect(&bridge, &JsObject::SIGNAL_fail, record("fail"));
    // On timeout the loop quits with answer still empty.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Disconnected so the lambdas, which hold references to locals, never run after return.
    QObject::disconnect(read);
    QObject::disconnect(fail);
    return answer;
}
