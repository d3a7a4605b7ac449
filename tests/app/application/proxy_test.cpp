/*
 * Each case stores a proxy type, host and port, plus a user name and password, then sets or clears
 * http_proxy and runs VantorClientMain::initProxy. It then checks three things: the
 * application-wide proxy Qt ends up with, the host and port written back to the settings, and the
 * first and last log lines. The stored password must reach no log line, and only the manual type
 * is checked for carrying the stored user and password.
 */
#include <QNetworkProxy>

#include "VantorClientMain.h"
#include "controller_fixture.h"
#include "support/qt/QtMatchers.h"
#include "support/qt/QtPrinters.h"

using testing::Contains;
using testing::Not;

namespace {

// The first five text fields are what a case sets up before the call; the rest are what it expects
// after it, with empty text and port 0 where no proxy is set.
struct ProxyCase {
    const char* name;
    const char* type;
    const char* host;           // stored "proxyname" before
    const char* port;           // stored "proxyport" before
    const char* systemProxy;    // http_proxy of the environment; nullptr: none
    QNetworkProxy::ProxyType expectedType;
    const char* expectedHost;   // also stored "proxyname" after
    quint16 expectedPort;
    const char* storedPort;     // "proxyport" after
    const char* firstLine;
};

// Lets googletest print a failing case by its name instead of its raw bytes.
void PrintTo(const ProxyCase& c, std::ostream* out)
{
    *out << c.name;
}

// The content address of this folder's hosts.conf is http://127.0.0.1:1/web:
// an automatic proxy is the one the environment names for http.
const ProxyCase kCases[] = {
    {"none", "0", "old.example", "8080", nullptr, QNetworkProxy::NoProxy, "", 0, "", "Set no proxy."},
    {"manual", "2", "proxy.example", "3128", nullptr, QNetworkProxy::HttpProxy, "proxy.example", 3128, "3128",
     "Set manual proxy"},
    {"manual without host or port", "2", "", "", nullptr, QNetworkProxy::HttpProxy, "", 0, "", "Set manual proxy"},
    {"manual with a port that is no number", "2", "proxy.example", "http", nullptr, QNetworkProxy::HttpProxy,
     "proxy.example", 0, "0", "Set manual proxy"},
    {"type that is no number", "x", "old.example", "8080", nullptr, QNetworkProxy::NoProxy, "", 0, "",
     "Set no proxy."},
    {"automatic, system proxy", "1", "old.example", "8080", "http://127.0.0.7:8081", QNetworkProxy::HttpProxy,
     "127.0.0.7", 8081, "8081", "Set auto proxy"},
    {"automatic, no system proxy", "1", "old.example", "8080", nullptr, QNetworkProxy::NoProxy, "", 0, "",
     "Set auto proxy"},
    // Named without a port: curl's default port for a proxy, on both paths.
    {"automatic, system proxy without a port", "1", "old.example", "8080", "http://127.0.0.7",
     QNetworkProxy::HttpProxy, "127.0.0.7", 1080, "1080", "Set auto proxy"},
    {"automatic, system proxy at the highest port", "1", "old.example", "8080", "http://127.0.0.7:65535",
     QNetworkProxy::HttpProxy, "127.0.0.7", 65535, "65535", "Set auto proxy"},
};

}  // namespace

class ProxyTest : public ControllerTest, public testing::WithParamInterface<ProxyCase> {
protected:
    void TearDown() override
    {
        // Cleared here too, so a case that sets it leaves no proxy behind for tests that run
        // afterwards in the same process.
        qunsetenv("http_proxy");
        ControllerTest::TearDown();
    }
};

TEST_P(ProxyTest, applies_the_chosen_proxy_and_stores_its_host_and_port)
{
    const ProxyCase& c = GetParam();
    store("proxytype", c.type);
    store("proxyname", c.host);
    store("proxyport", c.port);
    store("proxyusername", "alice");
    store("proxypassword", "Pw-4713-secret");
    // Clearing it when the case names none keeps a proxy from the outer environment out of the
    // automatic cases.
    if (c.systemProxy)
        qputenv("http_proxy", c.systemProxy);
    else
        qunsetenv("http_proxy");
    LogCapture log;

    VantorClientMain::initProxy();

    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    EXPECT_EQ(proxy.type(), c.expectedType);
    EXPECT_EQ(proxy.hostName(), c.expectedHost);
    EXPECT_EQ(proxy.port(), c.expectedPort);
    EXPECT_EQ(stored("proxyname"), c.expectedHost);
    EXPECT_EQ(stored("proxyport"), c.storedPort);
    ASSERT_FALSE(log.messages().isEmpty());
    EXPECT_EQ(log.messages().first(), c.firstLine);
    // For the cases with no proxy this line carries an empty host and port 0.
    EXPECT_EQ(log.messages().last(), QStringLiteral("Set application proxy: %0 and port: %1")
                                         .arg(QString(c.expectedHost))
                                         .arg(c.expectedPort));
    // Holds for every case, whichever path initProxy takes: the password stored above appears in
    // no log line.
    EXPECT_THAT(log.lines(), Not(Contains(QHasSubstr("Pw-4713-secret"))));
    if (c.expectedType == QNetworkProxy::HttpProxy && QString(c.type) == "2") {
        EXPECT_EQ(proxy.user(), "alice");
        EXPECT_EQ(proxy.password(), "Pw-4713-secret");
        // The capability flags are compared as one integer, so any flag added or dropped fails the
        // case.
        EXPECT_EQ(int(proxy.capabilities()), 25);
    }
}

INSTANTIATE_TEST_SUITE_P(types, ProxyTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProxyCase>& info) {
                             // googletest takes only letters, digits and underscores in a
                             // parameter name: "automatic, system proxy" becomes
                             // "automatic__system_proxy".
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
