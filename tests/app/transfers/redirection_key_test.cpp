// Which hops of a redirection chain carry the application key, on every GET
// of the page bridge that carries it: all of them while the chain stays on
// the services; once a hop went to an address outside them, none after it,
// back on the services included, whose path and query that address chose.
#include <QSignalSpy>
#include <functional>

#include "BridgeFixture.h"
#include "Common.h"
#include "support/hang_limit.hpp"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/TrustedWhileAlive.h"
#include "support/web/StandinProcess.h"

using VantorLib::Common;

namespace {

const char kKeptFromOtherHost[] = "The application key was kept from a request to https://127.0.0.1:18535,";
const char kBackWithoutKey[] = "A redirection came back to http://127.0.0.1:18531 without the application key";

// The stand-ins again over TLS, on this folder's ports for them: another
// origin than any service, an address outside the services for the key.
const QStringList kOtherHostArguments = {"--tls", "--content-port", "18534", "--service-port", "18535"};

// A GET of the bridge that carries the key: its first address, given the
// tag of one chain, and how the bridge is asked for it.
struct KeyedPath {
    const char* name;
    std::function<QString(const QString& tag)> firstPath;  // below the web service ("/v2/...")
    std::function<void(JsObject&, const QString& address)> start;
};

const KeyedPath kKeyedPaths[] = {
    // A read carries the key only for the web service's own address.
    {"binary read", [](const QString&) { return QStringLiteral("/v2"); },
     [](JsObject& bridge, const QString& address) {
         bridge.SLOT_readBinaryFromRemote(address, "GET", "application/x-protobuf", false, "true");
     }},
    {"local-buffer read", [](const QString&) { return QStringLiteral("/v2"); },
     [](JsObject& bridge, const QString& address) {
         bridge.SLOT_readBinaryFromRemote(address, "GET", "application/x-kelvo-image", true, "true");
     }},
    {"map", [](const QString& tag) { return "/v2/users/1000/resources/" + tag + ".map"; },
     [](JsObject& bridge, const QString& address) {
         const QString map = QStringLiteral("application/x-kelvo-map");
         EXPECT_TRUE(bridge.SLOT_downloadFile(address, "GET", map, map, "true"));
     }},
    {"firmware", [](const QString& tag) { return "/v2/users/1000/fw/" + tag + "/pkg.zip"; },
     [](JsObject& bridge, const QString& address) { EXPECT_TRUE(bridge.SLOT_downloadFirmware(address)); }},
};

}  // namespace

class RedirectionKeyTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        Common::setSettingsValue("nwreqtimer", "60");
        bridge->SLOT_freeSpaceReceived(1ull << 30, VantorLib::OK);  // room for any map
    }

    // Starts path's GET and waits for the page's or the device's answer.
    void run(const KeyedPath& path, const QString& address)
    {
        PageAnswers answers(bridge.get());
        QSignalSpy saved(bridge.get(), SIGNAL(SIGNAL_writeFWFileToAbsolutePath(QString,QByteArray)));
        path.start(*bridge, address);
        EXPECT_TRUE(waitUntil([&] { return answers.count() + saved.count() > 0; }, test_limits::kHangLimitMs));
        EXPECT_EQ(answers.read.count() + saved.count(), 1) << "the chain's last hop was not answered as asked";
    }

    // The Authorization header of the last of requests.
    static QString keyHeaderOfLast(const QJsonArray& requests)
    {
        if (requests.isEmpty())
            return QStringLiteral("<no request>");
        return requests.last().toObject().value("headers").toObject().value("authorization").toString("<none>");
    }

    QString key() const { return "Basic " + bridge->SLOT_getVariable("login_api_encoded_key"); }
};

// Each row a chain of two redirections (301, 302 or 307 at each hop) from
// the web service's address of one path, ending at the web service with a
// body: either through the other host over https, which sends the chain
// back with a query of its own, or through another address of the web
// service.
TEST_F(RedirectionKeyTest, a_chain_that_left_the_services_comes_back_without_the_key)
{
    StandinProcess otherHost;
    ASSERT_TRUE(otherHost.start(kOtherHostArguments)) << otherHost.error().toStdString();
    const TrustedWhileAlive trusted(otherHost.certificate());
    int chain = 0;
    for (const KeyedPath& path : kKeyedPaths) {
        for (const int status : {301, 302, 307}) {
            for (const bool leaves : {true, false}) {
                const QString tag = QStringLiteral("chain-%1").arg(++chain);
                SCOPED_TRACE(QStringLiteral("%1, %2, %3").arg(path.name).arg(status).arg(
                                 leaves ? "service, other host, service" : "service, service, service")
                                 .toStdString());
                const QString first = path.firstPath(tag);
                const QString via = leaves ? "/v2/away-" + tag : "/v2/via-" + tag;
                const QString back = "/v2/back-" + tag;
                const QString viaAddress = (leaves ? otherHost.value("remoteurl") : remote()) + via.mid(3);
                fault({{"path", first}, {"method", "GET"}, {"status", status}, {"location", viaAddress}});
                const QJsonObject toBack{{"path", via}, {"method", "GET"}, {"status", status},
                                         {"location", remote(back.mid(3)) + "?cmd=x"}};
                if (leaves)
                    ASSERT_FALSE(otherHost.control("POST", "fault", toBack).isNull());
                else
                    fault(toBack);
                fault({{"path", back}, {"method", "GET"}, {"status", 200}, {"body", "landed"},
                       {"content_type", "application/octet-stream"}});
                LogCapture log;

                run(path, remote(first.mid(3)));

                EXPECT_EQ(keyHeaderOfLast(requestsTo(first)), key());
                EXPECT_EQ(keyHeaderOfLast(leaves ? requestsTo(via, otherHost) : requestsTo(via)),
                          leaves ? "<none>" : key());
                const QJsonArray backRequests = requestsTo(back);
                ASSERT_EQ(backRequests.size(), 1);
                EXPECT_EQ(backRequests.first().toObject().value("path").toString(), back + "?cmd=x");
                EXPECT_EQ(keyHeaderOfLast(backRequests), leaves ? "<none>" : key());
                const QStringList lines = log.messages();
                EXPECT_EQ(lines.filter(kKeptFromOtherHost).size(), leaves ? 1 : 0) << lines.join("\n").toStdString();
                EXPECT_EQ(lines.filter(kBackWithoutKey).size(), leaves ? 1 : 0) << lines.join("\n").toStdString();
                EXPECT_EQ(lines.filter(bridge->SLOT_getVariable("login_api_encoded_key")).size(), 0);
            }
        }
    }
}
