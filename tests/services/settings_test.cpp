/*
 * Checks how Common answers and keeps settings: a stored value comes first and a built-in default
 * after it, some keys are never written, host keys and the application key come from HostsTable,
 * and config XML errors are reported without the file's text. The tests share the process's
 * SettingsStore instance and the default QSettings file, and each one forgets what it set so that
 * later tests read defaults again. Helpers flush the store before touching QSettings directly, so
 * that the store has nothing pending for that file while QSettings writes it.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "Common.h"
#include "HostsTable.h"
#include "SettingsStore.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/SecretScan.h"
#include "support/qt/TestHome.h"

using VantorLib::Common;
using VantorLib::HostsTable;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Stores value directly in the user's store, bypassing the read-only check.
void storeDirectly(const QString& key, const QString& value)
{
    // The flush leaves the store with nothing pending when QSettings writes the same file.
    Common::getSettingsValue(QStringLiteral("language"));  // sets the application names
    VantorLib::SettingsStore::instance().flush();
    QSettings().setValue(key, value);
}

void forget(const QString& key)
{
    // Flushing first writes any pending value of key before the removal, so nothing pending can
    // reach the file after it.
    VantorLib::SettingsStore::instance().flush();
    QSettings().remove(key);
}

// One row: the key, the text set before reading (if any), and the text the read must give.
struct Precedence {
    const char* key;
    const char* stored;  // nullptr: nothing stored
    const char* expected;
};

}  // namespace

TEST(settings_test, store_first_then_built_in_default)
{
    // The empty key is neither set nor forgotten; only its read is checked, and it must give an
    // empty text.
    const Precedence cases[] = {
        {"openwebaftersync", nullptr, "true"},
        {"openwebaftersync", "", "true"},  // an empty stored text reads as the default
        {"openwebaftersync", "false", "false"},
        {"nwreqtimer", nullptr, "60"},
        {"proxytype", "2", "2"},
        {"delaynew", nullptr, "2000"},
        {"qxversion", nullptr, "0.0.0.1"},
        {"apploginname", nullptr, "Kelvo Vantor"},
        {"language", nullptr, ""},
        {"auth", nullptr, ""},  // joined text of username and password
        {"no_such_key", nullptr, ""},
        {"4294967294", "2;2024-01-01T10:00:00Z", "2;2024-01-01T10:00:00Z"},  // keys made up at run time
        {"", nullptr, ""},
    };
    for (const Precedence& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        if (c.stored && !key.isEmpty())
            Common::setSettingsValue(key, QString::fromLatin1(c.stored));
        // The texts are turned into std::string so that gtest prints them on failure.
        EXPECT_EQ(Common::getSettingsValue(key).toStdString(), c.expected) << c.key << " stored " << (c.stored ? c.stored : "-");
        if (!key.isEmpty())
            forget(key);
    }
}

// For each of the five keys the set is refused: the read stays as before, the flushed store does
// not hold the key, and exactly one log line names it, in the order the keys are tried.
TEST(settings_test, read_only_keys_are_never_stored)
{
    LogCapture log;
    ASSERT_TRUE(log.connected());
    for (const char* key : {"loginwithapp", "savereadwritefiles", "apploginname", "apploginapikey", "offlinefiledir"}) {
        const QString name = QString::fromLatin1(key);
        const QString before = Common::getSettingsValue(name);
        Common::setSettingsValue(name, QStringLiteral("changed"));
        EXPECT_EQ(Common::getSettingsValue(name), before) << key;
        VantorLib::SettingsStore::instance().flush();
        EXPECT_FALSE(QSettings().contains(name)) << key;
    }
    EXPECT_THAT(log.messages(), testing::ElementsAre("Could not save sensitive information: loginwithapp",
                                                     "Could not save sensitive information: savereadwritefiles",
                                                     "Could not save sensitive information: apploginname",
                                                     "Could not save sensitive information: apploginapikey",
                                                     "Could not save sensitive information: offlinefiledir"));
}

TEST(settings_test, read_only_key_stored_by_other_means_is_answered_and_kept)
{
    // storeDirectly writes through QSettings, so the value is there even though setSettingsValue
    // refuses this key.
    storeDirectly(QStringLiteral("offlinefiledir"), QStringLiteral("elsewhere"));
    Common::setSettingsValue(QStringLiteral("offlinefiledir"), QStringLiteral("changed"));
    EXPECT_EQ(Common::getSettingsValue(QStringLiteral("offlinefiledir")), QStringLiteral("elsewhere"));
    forget(QStringLiteral("offlinefiledir"));
}

TEST(settings_test, host_keys_come_from_the_built_in_host_table_only)
{
    // Stored values of host keys are ignored; contenturl_internal reads the same as contenturl,
    // and keys with no table entry read as empty.
    Common::setSettingsValue(QStringLiteral("contenturl"), QStringLiteral("https://stored.example"));
    Common::setSettingsValue(QStringLiteral("remoteurl"), QStringLiteral("https://stored.example"));
    EXPECT_EQ(Common::getSettingsValue(QStringLiteral("contenturl")),
              QStringLiteral("https://content.kelvo.example/contentserver"));
    EXPECT_EQ(Common::getSettingsValue(QStringLiteral("contenturl_internal")),
              QStringLiteral("https://content.kelvo.example/contentserver"));
    EXPECT_EQ(Common::getSettingsValue(QStringLiteral("remoteurl")), QStringLiteral("https://api.kelvo.example/v2"));
    EXPECT_EQ(Common::getSettingsValue(QStringLiteral("zemraurl")), QStringLiteral("https://zemra.kelvo.example"));
    EXPECT_EQ(Common::getSettingsValue(QStringLiteral("contentbaseurl")), QString());
    EXPECT_EQ(Common::getSettingsValue(QStringLiteral("zemraloginname")), QString());
    EXPECT_EQ(Common::getSettingsValue(QStringLiteral("apploginapikey")), QStringLiteral("HuskoMirenTabdelQo"));
    forget(QStringLiteral("contenturl"));
    forget(QStringLiteral("remoteurl"));
}

TEST(settings_test, service_password_is_never_written_to_the_store)
{
    const QString secret = QStringLiteral("Pw-for-zemra-7781");
    // Remembered, so the scan at the end of the run also looks for this text in the program's real
    // log and settings.
    SecretScan::remember(secret);
    Common::setSettingsValue(QStringLiteral("zemraloginpass"), secret);
    VantorLib::SettingsStore::instance().flush();
    EXPECT_FALSE(QSettings().contains(QStringLiteral("zemraloginpass")));
}

TEST(settings_test, store_file_is_owner_only)
{
    Common::setSettingsValue(QStringLiteral("closeaftersync"), QStringLiteral("true"));
    ASSERT_TRUE(VantorLib::SettingsStore::instance().flush());
    const QString fileName = QSettings().fileName();
    // The file must lie under TestHome::root, so this test never touches the user's real settings;
    // mode 0600 gives read and write to the owner only.
    ASSERT_TRUE(fileName.startsWith(TestHome::root())) << fileName.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fileName).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    forget(QStringLiteral("closeaftersync"));
}

struct HostsCase {
    const char* text;
    QHash<QString, QString> expected;
};

TEST(settings_test, hosts_lines)
{
    const HostsCase cases[] = {
        {"a=1\nb=2", {{"a", "1"}, {"b", "2"}}},                  // last line without line end counts
        {"a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},            // CR LF removed
        {"#a=1\n=b\nplain\n\n", {}},                             // comment, leading "=", no "=", blank
        {"a=1=2", {{"a", "1"}}},                                 // value is the text between the first two "="
        {"a=", {{"a", ""}}},                                     // empty value
        {"a =1", {{"a ", "1"}}},                                 // blanks are not trimmed
        {"a= 1 ", {{"a", " 1 "}}},
        {"a=1\na=2", {{"a", "2"}}},                              // a later line replaces
        {" #a=1", {{" #a", "1"}}},                               // only a leading "#" is a comment
        {"url=https://h/x?y=z", {{"url", "https://h/x?y"}}},
    };
    for (const HostsCase& c : cases) {
        QHash<QString, QString> table;
        // parse adds to the table it is given, so each case starts from an empty one.
        HostsTable::parse(QString::fromLatin1(c.text), table);
        EXPECT_EQ(table, c.expected) << c.text;
    }
}

TEST(settings_test, hosts_file_next_to_the_application_replaces_the_built_in_one)
{
    QHash<QString, QString> builtIn;
    QTemporaryDir emptyDir;
    // With no hosts.conf in the folder, load still succeeds and gives the built-in table of six
    // entries, where zemraloginpass is empty.
    EXPECT_TRUE(HostsTable::load(emptyDir.path(), builtIn));
    EXPECT_EQ(builtIn.size(), 6);
    EXPECT_EQ(builtIn.value(QStringLiteral("zemraloginpass")), QString());
    EXPECT_EQ(builtIn.value(QStringLiteral("apploginapikey")), QStringLiteral("HuskoMirenTabdelQo"));

    QTemporaryDir dir;
    // The explicit length of 46 (15 for the key and "=", 20 for the URL, 1 for the NUL, 10 for
    // "zemraurl=x") keeps the NUL byte; without it the constructor would stop at the NUL.
    writeFile(dir.filePath(QStringLiteral("hosts.conf")), QByteArray("contentbaseurl=https://base.example\0zemraurl=x", 46));
    QHash<QString, QString> table;
    // A hosts.conf replaces the built-in table: only the application key is carried over, and only
    // while the file does not set that key.
    EXPECT_TRUE(HostsTable::load(dir.path(), table));
    // Read up to the NUL byte; nothing else of the built-in table but the application key.
    EXPECT_EQ(table, (QHash<QString, QString>{{"contentbaseurl", "https://base.example"},
                                              {"apploginapikey", "HuskoMirenTabdelQo"}}));

    const QString key = QStringLiteral("Replaced-app-key-2291");
    SecretScan::remember(key);
    // The CR LF is stripped, so the key read back equals the text written.
    writeFile(dir.filePath(QStringLiteral("hosts.conf")), "apploginapikey=" + key.toUtf8() + "\r\n");
    table.clear();
    EXPECT_TRUE(HostsTable::load(dir.path(), table));
    EXPECT_EQ(table, (QHash<QString, QString>{{"apploginapikey", key}}));

    writeFile(dir.filePath(QStringLiteral("hosts.conf")), "# nothing\n");
    table.clear();
    // The return value is not checked here; only the keys that remain are.
    HostsTable::load(dir.path(), table);
    EXPECT_EQ(table.keys(), QStringList{QStringLiteral("apploginapikey")});
}

TEST(settings_test, config_parse_error_reports_position_and_message_only)
{
    QTemporaryDir dir;
    const QString secret = QStringLiteral("Config-secret-4471");
    SecretScan::remember(secret);
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    writeFile(path, "<config>\n  <password>" + secret.toUtf8() + "</password>\n  <broken>\n</config>\n");

    // Static because a lambda without captures is the only kind that converts to the
    // QtMessageHandler function pointer; it is cleared in case the test runs more than once.
    static QStringList warnings;
    warnings.clear();
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        warnings.append(text);
    });
    QDomDocument document;
    const bool parsed = Common::initRunConfig(document, path);
    // The previous handler is restored before any assertion, so an ASSERT that returns early
    // cannot leave this handler installed.
    qInstallMessageHandler(previous);

    EXPECT_FALSE(parsed);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_THAT(warnings.first().toStdString(),
                testing::MatchesRegex("Error while parsing the config.xml, line: 4 , col: [0-9]+ , message: .+"));
    EXPECT_FALSE(warnings.first().contains(secret));
    // A missing file also makes initRunConfig return false.
    EXPECT_FALSE(Common::initRunConfig(document, dir.filePath(QStringLiteral("missing.xml"))));
}

TEST(settings_test, node_lookup_needs_exactly_one_element)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QStringLiteral(
        "<config><twice>1</twice><twice>2</twice><auth><username>u</username><password>p</password></auth>"
        "<ro type=\"readonly\">x</ro><RO type=\"ReadOnly\">y</RO></config>")));
    // Two elements with one name count as none, and so does a missing one; the value of auth joins
    // its children's texts, "u" and "p" giving "up".
    EXPECT_TRUE(Common::getNode(document, QStringLiteral("twice")).isNull());
    EXPECT_EQ(Common::getNodeValue(document, QStringLiteral("twice")), QString());
    EXPECT_EQ(Common::getNodeValue(document, QStringLiteral("auth")), QStringLiteral("up"));
    EXPECT_EQ(Common::getNodeValue(document, QStringLiteral("password")), QStringLiteral("p"));
    EXPECT_TRUE(Common::getNode(document, QStringLiteral("missing")).isNull());
    // Element names are case-sensitive, so "ro" finds only the lower-case element and its readonly
    // attribute.
    EXPECT_EQ(Common::getNode(document, QStringLiteral("ro")).attribute(QStringLiteral("type")), QStringLiteral("readonly"));
}

TEST(settings_test, first_reads_from_several_threads)
{
    // Four threads read the same host key at once, and each must get the table value.
    std::vector<std::thread> readers;
    std::vector<QString> answers(4);
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&answers, i] { answers[i] = Common::getSettingsValue(QStringLiteral("zemraurl")); });
    for (std::thread& reader : readers)
        reader.join();
    for (const QString& answer : answers)
        EXPECT_EQ(answer, QStringLiteral("https://zemra.kelvo.example"));
}
