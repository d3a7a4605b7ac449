#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QWebFrame>
#include <gtest/gtest.h>

#include "support/qt/QtPrinters.h"
#include "support/web/StandinProcess.h"
#include "support/web/WebPageProbe.h"
#include "support/qt/ReplyWait.h"

namespace {

// Pages whose links are checked; only index and quickhelp must also carry every framework link.
const QStringList kPages = {"ui/index.html", "ui/progress.html", "ui/devicelist.html", "ui/settings.html",
                            "ui/quickhelp.html"};

// The links every full page loads, as the pages write them.
const QStringList kFrameworkLinks = {"../lib/jquery-2.0.3.min.js", "../common.js", "../run.js",
                                     "../ui/css/styles.css", "../ui/css/fonts.css",
                                     "../ui/css/webfonts/nimbus-sans-novus-cond-bold.css"};

// Every src and href of the page as written, read by the engine itself.
QStringList linksOf(WebPageProbe& page)
{
    // getAttribute returns the value as written rather than the absolute URL that the DOM property
    // gives, so it can be resolved against the page's qrc base. When an element has both
    // attributes, src wins.
    return page.evaluate("Array.prototype.map.call(document.querySelectorAll('[src],[href]'),"
                         " function (e) { return e.getAttribute('src') || e.getAttribute('href'); })")
        .toStringList();
}

// The file a link of the resource at base names, as a ":/" path, or "" when it leaves the collection.
QString resolvedInCollection(const QString& base, const QString& link)
{
    // Example: base "qrc:/resources/ui/index.html" with link "../common.js" resolves to
    // "qrc:/resources/common.js", giving ":/resources/common.js".
    const QUrl url = QUrl(base).resolved(QUrl(link));
    // An http link, or a relative one climbing above /resources/ (such as "../../x" from ui/),
    // fails here and yields "".
    if (url.scheme() != "qrc" || !url.path().startsWith("/resources/"))
        return QString();
    return ":" + url.path();
}

QNetworkReply::NetworkError fetch(const QString& address, const QSslConfiguration& tls, int& status)
{
    // The manager is local and stays alive for the whole synchronous wait below.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(address)};
    request.setSslConfiguration(tls);
    QNetworkReply* reply = manager.get(request);
    const bool finished = waitForFinished(*reply);
    // Read before abort; it is 0 when no HTTP response arrived, since toInt of an empty attribute
    // gives 0.
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply that did not finish within the wait counts as TimeoutError, whatever error it holds
    // now.
    const auto error = finished ? reply->error() : QNetworkReply::TimeoutError;
    // Stops a request that may still be running before the manager goes out of scope.
    reply->abort();
    reply->deleteLater();
    return error;
}

}  // namespace

// A page with one missing script and one undefined call must give exactly one entry in each list,
// or the empty lists asserted in other tests would prove nothing.
TEST(page_load_test, probe_reports_script_errors_and_missing_files)
{
    QTemporaryDir dir;
    QFile html(dir.filePath("broken.html"));
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write("<html><head><script src=\"missing.js\"></script></head>"
               "<body><script>notDefinedAnywhere();</script></body></html>");
    html.close();
    WebPageProbe page;
    ASSERT_TRUE(page.load(QUrl::fromLocalFile(html.fileName())));
    ASSERT_EQ(page.scriptErrors().size(), 1);
    EXPECT_TRUE(page.scriptErrors().first().startsWith("ReferenceError"));
    ASSERT_EQ(page.failedRequests().size(), 1);
    EXPECT_TRUE(page.failedRequests().first().contains("missing.js"));
}

TEST(page_load_test, start_page_loads_from_the_collection_without_script_errors)
{
    WebPageProbe page;
    ASSERT_TRUE(page.load(QUrl("qrc:/resources/ui/index.html")));
    EXPECT_EQ(page.scriptErrors(), QStringList());
    EXPECT_EQ(page.failedRequests(), QStringList());
    // Major version 2 matches the bundled jquery-2.0.3 file.
    EXPECT_TRUE(page.evaluate("jQuery.fn.jquery").toString().startsWith("2."));
    EXPECT_EQ(page.evaluate("typeof App").toString(), "object");
    EXPECT_EQ(page.evaluate("document.title").toString(), "Kelvo Corvane");
    // The computed font family shows that the web font sheet was loaded and applied.
    EXPECT_TRUE(page.evaluate("getComputedStyle(document.getElementById('pageHeader')).fontFamily")
                    .toString()
                    .contains("Corvane Header Cond"));
}

TEST(page_load_test, every_relative_link_of_every_page_resolves_inside_the_collection)
{
    for (const QString& pagePath : kPages) {
        WebPageProbe page;
        const QString base = "qrc:/resources/" + pagePath;
        ASSERT_TRUE(page.load(QUrl(base))) << pagePath.toStdString();
        const QStringList links = linksOf(page);
        // Only these two pages must load the whole framework; the others are checked just for
        // links that resolve.
        if (pagePath == "ui/index.html" || pagePath == "ui/quickhelp.html") {
            for (const QString& link : kFrameworkLinks)
                EXPECT_TRUE(links.contains(link)) << pagePath.toStdString() << " lacks " << link.toStdString();
        }
        for (const QString& link : links) {
            const QString file = resolvedInCollection(base, link);
            // An empty result means the link left the collection, so each link must both stay
            // inside it and name a file that exists.
            EXPECT_TRUE(!file.isEmpty() && QFile::exists(file))
                << pagePath.toStdString() << ": " << link.toStdString();
        }
        // Covers any request the probe saw fail during the load, not only those written as
        // attributes.
        EXPECT_EQ(page.failedRequests(), QStringList()) << pagePath.toStdString();
    }
}

TEST(page_load_test, style_sheet_links_resolve_inside_the_collection)
{
    // Captures the path of each url(...) up to a quote, closing parenthesis, query or fragment, so
    // "url('a.woff?#x')" gives "a.woff".
    static const QRegularExpression urlRef("url\\(\\s*[\"']?([^\"')?#]+)");
    int checked = 0;
    // Walks every .css file under ui/css, subfolders such as webfonts included.
    QDirIterator it(":/resources/ui/css", {"*.css"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString sheet = it.next();
        QFile file(sheet);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // checked counts every reference, because ++checked runs after each loop body.
        for (auto m = urlRef.globalMatch(text); m.hasNext(); ++checked) {
            const QString link = m.next().captured(1);
            // sheet is a ":/..." path, so prefixing "qrc" gives a "qrc:/resources/ui/css/..." base
            // that the resolver accepts.
            const QString resolved = resolvedInCollection("qrc" + sheet, link);
            EXPECT_TRUE(!resolved.isEmpty() && QFile::exists(resolved)) << sheet.toStdString() << ": " << link.toStdString();
        }
    }
    // Fails if the iterator or the pattern quietly matched nothing, which would otherwise let the
    // test pass having checked nothing.
    EXPECT_GT(checked, 10);
}

TEST(page_load_test, start_page_loads_from_the_content_server_stand_in)
{
    StandinProcess standins;
    ASSERT_TRUE(standins.start()) << standins.error().toStdString();
    WebPageProbe page;
    ASSERT_TRUE(page.load(QUrl(standins.value("contenturl") + "/ui/index.html")));
    EXPECT_EQ(page.scriptErrors(), QStringList());
    EXPECT_EQ(page.failedRequests(), QStringList());
    EXPECT_TRUE(page.evaluate("jQuery.fn.jquery").toString().startsWith("2."));
    // naturalWidth stays 0 unless the image really loaded; 113 is the width of the served file.
    EXPECT_TRUE(page.evaluate("document.getElementById('kelvologo').naturalWidth").toInt() == 113);
}

TEST(page_load_test, tls_stand_in_is_trusted_only_through_its_own_certificate)
{
    StandinProcess standins;
    StandinProcess other;
    ASSERT_TRUE(standins.start({"--tls"})) << standins.error().toStdString();
    ASSERT_TRUE(other.start({"--tls"})) << other.error().toStdString();
    const QString address = standins.value("contentbaseurl") + "/contentserver/latest_version.json";
    ASSERT_TRUE(address.startsWith("https://127.0.0.1:"));

    QSslConfiguration own = QSslConfiguration::defaultConfiguration();
    own.setCaCertificates(standins.certificate());
    QSslConfiguration foreign = QSslConfiguration::defaultConfiguration();
    foreign.setCaCertificates(other.certificate());
    // With an empty CA list, "own" would not differ from the default setup and the first fetch
    // would prove nothing.
    ASSERT_FALSE(own.caCertificates().isEmpty());

    int status = 0;
    EXPECT_EQ(fetch(address, own, status), QNetworkReply::NoError);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(fetch(address, foreign, status), QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(fetch(address, QSslConfiguration::defaultConfiguration(), status),
              QNetworkReply::SslHandshakeFailedError);
}
