/*
 * Tests, in the real web engine, the page's local endpoint against a bridge double. Offline reads
 * fall back to the built-in resource copy unless the bridge reports an application file. Device
 * reads are answered once through the bridge's signals. Answered reads leave no handler objects on
 * the bridge. EndpointPage loads the endpoint page, defines a report() callback factory and an
 * errorCase that send text through SLOT_testAnswer, and collects every answer from the bridge's
 * answered signal. Each test then compares those answers and the bridge's recorded calls.
 */
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>
#include <QVariant>
#include <gtest/gtest.h>

#include "EndpointBridge.h"
#include "support/qt/QtPrinters.h"
#include "support/web/WebPageProbe.h"
#include "support/hang_limit.hpp"

namespace {

// Each wait for an answer ends at the shared hang limit, so a page that never answers fails its
// comparison instead of stalling the test run.
const int kAnswerLimitMs = test_limits::kHangLimitMs;

// An unopenable resource path gives an empty array, which then simply fails the comparison it
// feeds.
QByteArray builtIn(const QString& path)
{
    QFile file(":/resources/" + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A page of the resource scheme, as the offline dialog's, with the framework
// scripts the endpoints need (the common library filled in where it still
// lacks what they call), the bridge double and an error case that reports to
// the test. Callbacks report "<name> <status> <data as text>" through
// SLOT_testAnswer.
class EndpointPage
{
public:
    EndpointPage()
    {
        // Connected in the constructor, so answers given during load, or from signals emitted
        // directly with no event loop running, are still collected in order.
        QObject::connect(&bridge, &EndpointBridge::answered, [this](const QString& text) { _answers.append(text); });
    }

    bool load()
    {
        // Published before loading, so the page's scripts find JSObject when they first run.
        page.publish("JSObject", &bridge);
        if (!page.load(QUrl("qrc:/endpoint_test/endpoints.html")))
            return false;
        // report(name) builds a callback that sends "<name> <status> <data>", turning non-string
        // data into JSON. The replaced App.syncMain makes failed offline reads report "errorCase
        // <status>".
        page.evaluate("function report(name) { return function (data, status) {"
                      "  JSObject.SLOT_testAnswer(name + ' ' + status + ' ' +"
                      "    (typeof data === 'string' ? data : JSON.stringify(data))); }; }"
                      "App.syncMain = { errorCase: function (request, status) {"
                      "  JSObject.SLOT_testAnswer('errorCase ' + status); } };");
        // Loading counts as done only when the endpoint constructor exists, that is, when the
        // framework scripts have run.
        return page.evaluate("typeof App.LocalEndpoint").toString() == "function";
    }

    // Runs script and waits, with a limit, for the page's next answer.
    QString answerTo(const QString& script)
    {
        // Counting first lets an answer given synchronously inside evaluate() be seen without
        // entering the loop. Otherwise the loop ends at the next answered signal or at the limit.
        const int before = _answers.size();
        QEventLoop loop;
        QTimer::singleShot(kAnswerLimitMs, &loop, &QEventLoop::quit);
        auto done = QObject::connect(&bridge, &EndpointBridge::answered, &loop, &QEventLoop::quit);
        page.evaluate(script);
        if (_answers.size() == before)
            loop.exec();
        QObject::disconnect(done);
        // Returns the first answer after the script, not the last, so any extra answers stay
        // visible through answers().
        return _answers.size() > before ? _answers.at(before) : QString("no answer within 5 s");
    }

    QStringList answers() const { return _answers; }

    EndpointBridge bridge;
    WebPageProbe page;

private:
    QStringList _answers;
};

QString offlineRead(const QString& path, const QString& type)
{
    // The endpoint is rooted at "resources". The path and type are spliced into single-quoted
    // literals, so they must contain no quote.
    return "new App.LocalEndpoint('resources').readOfflineFile('" + path + "', {name: 'Settings'}, report('success'), "
           "report('error'), '" + type + "');";
}

}  // namespace

TEST(endpoint_web_test, offline_read_without_an_application_file_takes_the_built_in_copy)
{
    EndpointPage page;
    ASSERT_TRUE(page.load()) << page.page.consoleLines().join("\n").toStdString();

    const QString html = page.answerTo(offlineRead("ui/settings.html", "text/html"));
    EXPECT_EQ(html, "success success " + QString::fromUtf8(builtIn("ui/settings.html")));

    // JSON arrives parsed or as its text; either way the translation's content.
    const QString json = page.answerTo(offlineRead("tr/translations_en.json", "application/json"));
    ASSERT_TRUE(json.startsWith("success success ")) << json.left(80).toStdString();
    const QByteArray file = builtIn("tr/translations_en.json");
    // Offset 16 skips "success success ". The built-in file loses its UTF-8 byte order mark before
    // parsing, so both sides are compared as JSON documents.
    EXPECT_EQ(QJsonDocument::fromJson(json.mid(16).toUtf8()),
              QJsonDocument::fromJson(file.startsWith("\xEF\xBB\xBF") ? file.mid(3) : file));

    EXPECT_EQ(page.answerTo(offlineRead("ui/no_such_page.html", "text/html")), "errorCase error");
    EXPECT_EQ(page.bridge.calls(), QStringList({"SLOT_hasOfflineFile resources/ui/settings.html",
                                                "SLOT_hasOfflineFile resources/tr/translations_en.json",
                                                "SLOT_hasOfflineFile resources/ui/no_such_page.html"}));
}

TEST(endpoint_web_test, offline_read_of_an_application_file_goes_through_the_bridge)
{
    EndpointPage page;
    page.bridge.setOfflineFileExists(true);
    ASSERT_TRUE(page.load()) << page.page.consoleLines().join("\n").toStdString();
    page.page.evaluate(offlineRead("ui/settings.html", "text/html"));
    EXPECT_EQ(page.bridge.calls(), QStringList({"SLOT_hasOfflineFile resources/ui/settings.html",
                                                "SLOT_readOfflineFile resources/ui/settings.html true"}));
    // Emitted directly, the page's handler runs within emit, so answers() holds the result at
    // once.
    emit page.bridge.SIGNAL_fileRead("<p>local copy</p>", "OK", "");
    EXPECT_EQ(page.answers(), QStringList({"success OK <p>local copy</p>"}));
}

// The bridge's signals reach the endpoint's handlers in the real engine, and
// removing the family's connections natively ends the request.
TEST(endpoint_web_test, device_read_is_answered_once_through_the_bridge_signals)
{
    EndpointPage page;
    ASSERT_TRUE(page.load()) << page.page.consoleLines().join("\n").toStdString();
    page.page.evaluate("new App.LocalEndpoint('/U/0').read('ID.BPB', {name: 'UserSettings'}, report('success'),"
                       "  report('error'), 'application/x-protobuf');");
    EXPECT_EQ(page.bridge.calls(), QStringList({"SLOT_readFromLocal /U/0/ID.BPB true"}));
    EXPECT_EQ(page.page.evaluate("JSObject.SLOT_getVariable('requesturl')").toString(), "/U/0/ID.BPB");

    emit page.bridge.SIGNAL_fileRead("QUJD", "OK", "");
    // This failure arrives after the answered read. Expecting a single answer shows that the first
    // answer detached the read handlers.
    emit page.bridge.SIGNAL_fail("", "FILE_OPERATION_FAILED", "");
    EXPECT_EQ(page.answers(), QStringList({"success OK QUJD"}));
    EXPECT_TRUE(page.bridge.calls().contains("SLOT_disconnectReadSignals"));
    EXPECT_EQ(page.page.evaluate("JSObject.SLOT_getVariable('requesturl')").toString(), "");
    EXPECT_EQ(page.page.scriptErrors(), QStringList());
}

// The bridge keeps an object for each page handler connected to it: a sync
// of a thousand files must not leave thousands behind.
TEST(endpoint_web_test, handlers_of_answered_reads_leave_nothing_on_the_bridge)
{
    EndpointPage page;
    ASSERT_TRUE(page.load()) << page.page.consoleLines().join("\n").toStdString();
    const auto readOnce = [&page](const QString& flags) {
        page.page.evaluate("new App.LocalEndpoint('/U/0').read('ID.BPB', {name: 'UserSettings'}, report('success'),"
                           "  report('error'), 'application/x-protobuf');");
        if (flags == "OK")
            emit page.bridge.SIGNAL_fileRead("QUJD", flags, "");
        else
            emit page.bridge.SIGNAL_fail("", flags, "");
    };
    readOnce("OK");
    // The child count after one full read is the baseline. Twenty more reads, alternating failure
    // and success, must leave it unchanged.
    const int children = page.bridge.children().size();
    for (int i = 0; i < 20; ++i)
        readOnce(i % 2 ? "OK" : "FILE_OPERATION_FAILED");
    EXPECT_EQ(page.answers().size(), 21);
    EXPECT_EQ(page.bridge.children().size(), children);
    EXPECT_EQ(page.page.scriptErrors(), QStringList());
}
