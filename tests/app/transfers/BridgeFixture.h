#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <gmock/gmock.h>
#include <memory>

#include "JsObject.h"
#include "PageAnswers.h"

class StandinProcess;

// A page bridge of device "0000ABCD" whose web view shows a small page with
// the page framework's functions that the bridge calls
// (App.Common.parseRemoteReply accepts 2xx, App.Common.parseLocalReply
// accepts "OK", App.Common.setText, updateProgressbarStatus), each keeping
// its calls. The stand-ins run on this folder's fixed ports (hosts.conf) for
// the whole suite, expecting the bridge's application key.
class BridgeFixture : public testing::Test {
public:
    static StandinProcess& standins();

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static QString remote(const QString& path = QString());
    static QString content(const QString& path = QString());
    // The requests the stand-ins (or server) logged for path (the query left aside).
    static QJsonArray requestsTo(const QString& path);
    static QJsonArray requestsTo(const QString& path, const StandinProcess& server);
    static void fault(const QJsonObject& spec);
    // Runs the event loop until done() holds, at most timeoutMs; done()'s value.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // The page's calls of function, as "function(arg,arg,...)".
    QStringList pageCalls(const QString& function) const;
    // The last upload the web service kept under path.
    static QJsonObject uploadTo(const QString& path);

    // Reads url and waits for the page's answer.
    void read(PageAnswers& answers, const QString& url, const QString& method = "GET", bool useLocalBuffer = false,
              const QString& showErrorDialog = "true");
    void write(PageAnswers& answers, const QString& url, const QString& method, const QByteArray& body,
               const QString& contentEncoding = QString());
    // Writes "x" by POST, or reads, to path below the web service's address
    // ("/v2/..."), and waits for the page's answer.
    void transfer(PageAnswers& answers, bool isWrite, const QString& path, bool useLocalBuffer = false);

    // A bridge of its own, as the fixture's: device "0000ABCD", the page loaded.
    static std::unique_ptr<JsObject> makeBridge();

    std::unique_ptr<JsObject> bridge;
};
