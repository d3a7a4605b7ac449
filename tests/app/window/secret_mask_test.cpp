#include <QFile>
#include <QSettings>
#include <QUrl>
#include <gmock/gmock.h>

#include "Common.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "ReplyFacts.h"
#include "ReplyLog.h"
#include "SecretMask.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/SecretScan.h"

using VantorLib::Common;
using VantorLib::Logger;
using VantorLib::SecretMask;

// Secrets by the name of their field, by their form, and by their value.
TEST(secret_mask_test, secrets_are_masked_wherever_they_stand)
{
    const QString appKey = Common::getSettingsValue("apploginapikey");
    ASSERT_FALSE(appKey.isEmpty());
    const QString encodedLogin =
        QString::fromLatin1(Common::createBasicAuth(Common::getSettingsValue("apploginname"), appKey));
    const QString typed = "Tr0ub4dor&3";
    SecretScan::remember(typed);
    SecretMask::remember(typed);
    SecretMask::remember("ab");

    const struct {
        QString text;
        QString masked;
    } cases[] = {
        {"GET https://h.example/x?token=abc123&page=2", "GET https://h.example/x?token=***&page=***"},
        {"first use https://h.example/ftu?secretToken=s3cr3t#top", "first use https://h.example/ftu?secretToken=***"},
        {"form user=u&password=hunter2&apikey=k", "form user=u&password=***&apikey=***"},
        {"response: {\"username\":\"u@example.com\", \"password\" : \"hun\\\"ter2\"}",
         "response: {\"username\":\"u@example.com\", \"password\":\"***\"}"},
        {"Authorization: Basic S2Vsdm8gVmFudG9yOmtleQ==", "Authorization: Basic ***"},
        {"GET /login?user=u&pass=hunter2&sig=abc&design=flat", "GET /login?user=u&pass=***&sig=***&design=flat"},
        {"refused /f?token=abc: a reason (key=k1).", "refused /f?token=***: a reason (key=***)."},
        {"https://b.example/o?X-Amz-Credential=AK%2F1&X-Amz-Signature=0a1b2c", "https://b.example/o?X-Amz-Credential=***&X-Amz-Signature=***"},
        {"Cookie: sid=abc123; theme=dark", "Cookie: ***"},
        {"set-cookie: session=abc; Path=/", "set-cookie: ***"},
        {"Proxy-Authorization: Digest username=\"u\", response=\"f00\"", "Proxy-Authorization: ***"},
        {"{\"sid\":\"abc\", \"sessionId\": \"x1\"}", "{\"sid\":\"***\", \"sessionId\":\"***\"}"},
        {"auth bearer abc.def-1", "auth bearer ***"},
        {"sent " + appKey + " along", "sent *** along"},
        {"header " + encodedLogin, "header ***"},
        {"typed " + typed + " and encoded Tr0ub4dor%263", "typed *** and encoded ***"},
        {"ab cab stays", "ab cab stays"},
        {"apikey= stays empty, monkey business, keyboard layout", "apikey= stays empty, monkey business, keyboard layout"},
        {"Loaded ui/index.html", "Loaded ui/index.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecretMask::apply(c.text), c.masked) << c.text.toStdString();
}

// A proxy password the user stored is masked as soon as it is stored, though
// the mask had read the settings before.
TEST(secret_mask_test, the_stored_proxy_password_is_masked)
{
    const QString password = "Pr0xyPassw0rd";
    SecretScan::remember(password);
    EXPECT_EQ(SecretMask::apply("before"), "before");
    Common::setSettingsValue("proxypassword", password);
    const QString masked = SecretMask::apply("proxy user:" + password + "@proxy.example");
    Common::setSettingsValue("proxypassword", "");
    EXPECT_EQ(masked, "proxy user:***@proxy.example");
}

// Another writer (another QSettings, another process) may store a secret
// in the settings file without this process's setSettingsValue: the mask
// sees the file change and masks it from then on.
TEST(secret_mask_test, a_secret_written_to_the_file_by_another_writer_is_masked)
{
    const QString password = "0therWr1terPassw0rd";
    SecretScan::remember(password);
    EXPECT_EQ(SecretMask::apply("before"), "before");  // the mask has read the settings
    const QString file = QSettings().fileName();
    {
        QSettings other(file, QSettings::IniFormat);
        other.setValue("proxypassword", password);
        other.sync();
    }
    const QString masked = SecretMask::apply("proxy user:" + password + "@proxy.example");
    {
        QSettings other(file, QSettings::IniFormat);
        other.remove("proxypassword");
        other.sync();
    }
    EXPECT_EQ(masked, "proxy user:***@proxy.example");
}

namespace {

const QString kProxyPassword = "p@ss w/rd+x";

// Stores kProxyPassword as the password of the proxy login "alice" and
// gives the forms it travels in: as typed, percent-encoded (either case of
// hex, a space as "%20" or "+"), JSON-escaped, and in the Basic
// credentials of the proxy login.
QStringList storeProxyPassword()
{
    SecretScan::remember(kProxyPassword);
    Common::setSettingsValue("proxyusername", "alice");
    Common::setSettingsValue("proxypassword", kProxyPassword);
    const QString basic = QString::fromLatin1(QByteArray("alice:p@ss w/rd+x").toBase64());
    return {
        kProxyPassword,
        "p%40ss%20w%2Frd%2Bx",
        "p%40ss+w%2Frd%2Bx",
        "p%40ss+w%2frd%2bx",
        "p@ss w\\/rd+x",
        "p\\u0040ss w\\/rd+x",
        basic,
        QString::fromLatin1(QUrl::toPercentEncoding(basic)),
    };
}

ReplyFacts failedReply()
{
    ReplyFacts reply;
    reply.httpStatus = 500;
    reply.error = QNetworkReply::InternalServerError;
    reply.url = "https://ws.example/v2/users/1000/data";
    return reply;
}

// The failed reply's content line for body, without its prefix.
QString contentLine(const QByteArray& body)
{
    LogCapture log;
    ReplyLog::writeContent(failedReply(), body);
    return log.messages().value(0);
}

// text as the log writes it.
QString logLine(const QString& text)
{
    LogCapture log;
    Logger::instance()->logPrint(text);
    return log.lines().value(0);
}

const int kContentCut = 150;
const int kLineCut = 64 * 1024;

}  // namespace

// Written to the log, none of the stored password's forms is in the day's
// file.
TEST(secret_mask_test, a_stored_password_is_absent_from_the_log_in_every_form_it_travels_in)
{
    const QStringList forms = storeProxyPassword();
    for (const QString& form : forms)
        Logger::write("-D proxy said " + form + " end");
    QFile file(Logger::instance()->getCurrentFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString day = QString::fromUtf8(file.readAll());
    Common::setSettingsValue("proxypassword", "");
    for (const QString& form : forms)
        EXPECT_FALSE(day.contains(form)) << form.toStdString();
    EXPECT_EQ(day.count("-D proxy said *** end"), forms.size());
}

// The mask sees only what is kept of a long text, and as far beyond the cut
// as a stored secret's longest form reaches: a secret that begins before
// the cut of a failed reply's content line (150 characters) or of a log
// line (64 Ki characters) is found whole, in every form, wherever the cut
// halves it.
TEST(secret_mask_test, a_stored_secret_standing_across_a_cut_is_masked_in_every_form)
{
    const QStringList forms = storeProxyPassword();
    const QString after(300, '.');
    for (const QString& form : forms) {
        for (const int before : {1, int(form.size()) / 2, int(form.size()) - 1}) {
            SCOPED_TRACE(form.toStdString() + " with " + std::to_string(before) + " characters before the cut");
            const QString content(kContentCut - before, '.');
            EXPECT_EQ(contentLine((content + form + after).toUtf8()),
                      "Content:\n " + (content + SecretMask::kMask + after).left(kContentCut) + "...");
            const QString line(kLineCut - before, '.');
            EXPECT_EQ(logLine(line + form + after),
                      (line + SecretMask::kMask + after).left(kLineCut) +
                          QString("\u2026 [%1 characters left out]").arg(after.size() + SecretMask::kMask.size() - before));
        }
    }
    Common::setSettingsValue("proxypassword", "");
}

// What the mask takes out before the cut (here a long token) shortens the
// text: a stored secret that the end of what the mask looks at halves must
// still not be shown.
TEST(secret_mask_test, a_stored_secret_beyond_a_shortened_start_is_not_shown_in_part)
{
    storeProxyPassword();
    const QString token = "{\"token\":\"" + QString(SecretMask::longestForm() + 100, 'v') + "\"} ";
    const QString half = kProxyPassword.left(5);
    for (const int cut : {kContentCut, kLineCut}) {
        const QString before = token + QString(cut + SecretMask::longestForm() - half.size() - token.size(), '.');
        const QString text = before + kProxyPassword + " end";
        SCOPED_TRACE(cut);
        const QString shown = cut == kContentCut ? contentLine(text.toUtf8()) : logLine(text);
        EXPECT_FALSE(shown.contains(half)) << shown.right(80).toStdString();
        EXPECT_TRUE(shown.contains("{\"token\":\"***\"} ...")) << shown.left(80).toStdString();
    }
    Common::setSettingsValue("proxypassword", "");
}

// An address whose user info the cut of a log line halves right after a
// full stop shows none of it.
TEST(secret_mask_test, user_info_halved_by_a_cut_after_a_full_stop_is_not_shown)
{
    // The mask looks this far beyond the cut, and the password reaches
    // back before it.
    const int looked = kLineCut + SecretMask::longestForm();
    const QString address = "open https://alice:Zq9H" + QString(SecretMask::longestForm(), 'z') + ".";
    const QString line = QString(looked - address.size(), '-') + address + "rest@cdn.example/f.zip";
    const QString shown = logLine(line);
    EXPECT_FALSE(shown.contains("alice")) << shown.right(80).toStdString();
    EXPECT_FALSE(shown.contains("Zq9H")) << shown.right(80).toStdString();
}

// A value that the name rules mask, longer than any stored secret, whose
// first characters stand before the cut: none of them is shown.
TEST(secret_mask_test, a_named_value_standing_across_a_cut_is_masked)
{
    const QString value = "Zq9H" + QString(400, 'v');
    SecretScan::remember(value);
    const struct {
        QString before;
        QString after;
    } rows[] = {
        {"form user=u&password=", "&page=1"},
        {"{\"user\":\"u\", \"password\":\"", "\"}"},
        {"Authorization: Basic ", ""},
        {"Cookie: theme=dark; sid=", "; lang=de"},
        {"open https://alice:", "@cdn.example/f.zip"},
        {"open https://cdn.example/f.zip?code=", "&page=1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.before.toStdString());
        const QString content(kContentCut - 4 - row.before.size(), '.');
        const QString contentShown = contentLine((content + row.before + value + row.after).toUtf8());
        EXPECT_TRUE(contentShown.startsWith("Content:\n " + content)) << contentShown.toStdString();
        EXPECT_FALSE(contentShown.contains("Zq9H")) << contentShown.toStdString();
        const QString line(kLineCut - 4 - row.before.size(), '.');
        const QString lineShown = logLine(line + row.before + value + row.after);
        EXPECT_TRUE(lineShown.startsWith(line)) << lineShown.right(80).toStdString();
        EXPECT_FALSE(lineShown.contains("Zq9H")) << lineShown.right(80).toStdString();
    }
}

// An address in the log keeps where it leads (scheme, host, port, path) and
// loses its user info, the values of its query and its fragment.
TEST(logged_address_test, an_address_keeps_its_path_and_loses_user_info_query_values_and_fragment)
{
    const struct {
        QString address;
        QString logged;
    } cases[] = {
        {"https://user:SECRET-PASS-77@cdn.example:8443/f/a b.zip?token=SECRET-TOKEN-42&sig=abc#part",
         "https://cdn.example:8443/f/a b.zip?token=***&sig=***"},
        {"https://cdn.example/f?download&x=", "https://cdn.example/f?***&x=***"},
        {"https://cdn.example/f?", "https://cdn.example/f"},
        {"qrc:/resources/ui/index.html", "qrc:/resources/ui/index.html"},
        {"http://[::1", "(an address that cannot be read)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoggedAddress::of(c.address), c.logged) << c.address.toStdString();
}

