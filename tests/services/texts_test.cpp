/*
 * Checks the text helpers of Common. They turn set state flags into one comma-joined line and into
 * log lines, build Basic credentials and random secrets, and read relaxed JSON tables. They also
 * find language codes under resources/tr of the working folder, fill bracketed references from a
 * translation table, and give the local time zone's offset. Each test drives one static call with
 * a table of cases and prints the failing case's input beside the mismatch. Tests that change
 * process-wide state, the working folder or TZ, set it back at their end.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <gmock/gmock.h>

#include "Common.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/SecretScan.h"

using testing::ElementsAre;
using VantorLib::Common;
using VantorLib::CPStateFlags;

namespace {

// The whole text line when all 30 low bits are set: 25 names in the page order, which is not the
// bit order, since 0x10 is FILE_OPERATION_FAILED yet comes after FILE_OR_DIR_NOT_FOUND, which is
// 0x20.
const char* const kAllTextNames =
    "OK, GENERAL_ERROR, CANCELLED, TC_NOT_FOUND, FILE_OR_DIR_NOT_FOUND, FILE_EXISTS, FILE_OPERATION_FAILED, "
    "DIRECTORY_EXISTS, GET_SUBDIRECTORIES_FAILED, GET_TIMESTAMP_FAILED, GET_CURRENT_USER_DATA_FAILED, "
    "CANCEL_FAILED, TC_CONNECTION_LOST, DISK_FULL, INVALID_CONTENT, NOT_IMPLEMENTED, INVALID_PARAMETER, "
    "OPERATION_TIMED_OUT, TRY_OPERATION_AGAIN, WAIT_FOR_IDLING, TC_BUSY, SYSTEM_BUSY, GET_CHALLENGE_TOKEN_FAILED, "
    "FW_UPDATE_FAILED, FACTORYRESET_FAILED";

// The log lines for all 30 low bits: 26 names, without OK, which logs nothing, but with
// TC_EXPORT_FAILED and GET_ENTRIES_FAILED, which log although they have no text.
const char* const kAllLogNames[] = {
    "GENERAL_ERROR", "CANCELLED", "TC_NOT_FOUND", "FILE_OR_DIR_NOT_FOUND", "FILE_EXISTS", "FILE_OPERATION_FAILED",
    "DIRECTORY_EXISTS", "GET_SUBDIRECTORIES_FAILED", "GET_TIMESTAMP_FAILED", "GET_CURRENT_USER_DATA_FAILED",
    "CANCEL_FAILED", "TC_CONNECTION_LOST", "DISK_FULL", "INVALID_CONTENT", "NOT_IMPLEMENTED", "INVALID_PARAMETER",
    "OPERATION_TIMED_OUT", "TRY_OPERATION_AGAIN", "WAIT_FOR_IDLING", "TC_BUSY", "SYSTEM_BUSY",
    "GET_CHALLENGE_TOKEN_FAILED", "FW_UPDATE_FAILED", "FACTORYRESET_FAILED", "TC_EXPORT_FAILED",
    "GET_ENTRIES_FAILED"};

// Lets the cases be written as raw hex bits; every case fits in an int, the highest being
// 0x3FFFFFFF.
CPStateFlags flags(unsigned bits)
{
    return CPStateFlags(int(bits));
}

// Returns the full path even when opening fails, which is only a failed expectation, so the
// calling test goes on. The QFile closes, and so writes its bytes out, before the caller gets the
// path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

}  // namespace

// Each case sets some bits and expects their names joined by ", ". For example, 0x108 is bits 3
// and 8, giving TC_NOT_FOUND then GET_SUBDIRECTORIES_FAILED. The cases 0x4000008 and 0x8000010
// show that bits 26 and 27 add nothing to the text.
TEST(texts_test, flag_text_names_set_bits_in_the_page_order)
{
    const std::pair<unsigned, const char*> cases[] = {
        {0x0, ""},
        {0x1, "OK"},
        {0x30, "FILE_OR_DIR_NOT_FOUND, FILE_OPERATION_FAILED"},
        {0x108, "TC_NOT_FOUND, GET_SUBDIRECTORIES_FAILED"},
        {0x4000008, "TC_NOT_FOUND"},
        {0x8000010, "FILE_OPERATION_FAILED"},
        {0x20000, "CANCEL_FAILED"},
        {0x3C0000, "TRY_OPERATION_AGAIN, WAIT_FOR_IDLING, TC_BUSY, SYSTEM_BUSY"},
        {0x2000000, ""},            // TC_EXPORT_FAILED has no text
        {0x30000000, ""},           // nor have the two unnamed bits
        {0x3FFFFFFF, kAllTextNames},
    };
    // std::hex makes a failure print the case's bits in hex.
    for (const auto& c : cases)
        EXPECT_EQ(Common::stringFromStateFlags(flags(c.first)).toStdString(), c.second) << std::hex << c.first;
}

// Unlike the text line, OK (0x1) and bit 27 log nothing, while bit 26 logs GET_ENTRIES_FAILED
// after TC_NOT_FOUND. Each set bit gives a message of its own.
TEST(texts_test, flag_log_lines_in_the_log_order)
{
    QStringList all;
    for (const char* name : kAllLogNames)
        all << QStringLiteral("CPStateFlag: ") + QLatin1String(name);
    const std::pair<unsigned, QStringList> cases[] = {
        {0x1, {}},
        {0x8000000, {}},
        {0x30000000, {}},
        {0x4000008, {"CPStateFlag: TC_NOT_FOUND", "CPStateFlag: GET_ENTRIES_FAILED"}},
        {0x3C0000, {"CPStateFlag: TRY_OPERATION_AGAIN", "CPStateFlag: WAIT_FOR_IDLING", "CPStateFlag: TC_BUSY",
                    "CPStateFlag: SYSTEM_BUSY"}},
        {0x3FFFFFFF, all},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so the messages of one case never count for the next.
        LogCapture log;
        ASSERT_TRUE(log.connected());
        Common::logStateFlags(flags(c.first));
        EXPECT_EQ(log.messages(), c.second) << std::hex << c.first;
    }
}

TEST(texts_test, basic_credentials)
{
    const struct {
        const char* user;
        const char* password;
        const char* expected;
    } cases[] = {
        {"abc", "", "YWJjOg=="},                                   // "abc:"
        {"Aladdin", "open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},  // RFC 7617's example
        {"a%1", "pw", "YSUxOnB3"},                                 // "a%1:pw": a marker in the name stays text
        {"\xC3\xBC\xE2\x82\xAC", "x", "/D86eA=="},                 // "ü€:x" in Latin-1: FC 3F 3A 78
    };
    for (const auto& c : cases) {
        SecretScan::remember(QString::fromLatin1(c.expected));
        EXPECT_EQ(Common::createBasicAuth(QString::fromUtf8(c.user), QString::fromUtf8(c.password)),
                  QByteArray(c.expected))
            << c.user;
    }
}

// Zero and negative lengths give an empty string. Two 32-character secrets must differ, which a
// result that repeated from call to call would fail.
TEST(texts_test, secrets_are_random_letters_and_digits)
{
    EXPECT_EQ(Common::generateSecret(0), QString());
    EXPECT_EQ(Common::generateSecret(-5), QString());
    const QString first = Common::generateSecret(32);
    const QString second = Common::generateSecret(32);
    SecretScan::remember(first);
    SecretScan::remember(second);
    EXPECT_THAT(first.toStdString(), testing::MatchesRegex("[0-9A-Za-z]{32}"));
    EXPECT_NE(first, second);
    EXPECT_EQ(Common::generateSecret(16).size(), 16);
}

// One capture spans all four reads: a malformed file gives an empty table and no message, while a
// file that cannot be opened gives an empty table and one message naming it.
TEST(texts_test, json_tables_are_read_as_object_literals)
{
    QTemporaryDir dir;
    LogCapture log;
    ASSERT_TRUE(log.connected());

    const QString strict = writeFile(dir, QStringLiteral("strict.json"), "{\"a\": \"x\", \"b\": \"caf\xC3\xA9\"}");
    EXPECT_EQ(Common::parseJSONFile(strict), (QHash<QString, QString>{{"a", "x"}, {"b", QStringLiteral("caf\u00e9")}}));

    // Starts with a UTF-8 byte-order mark and uses unquoted keys and single quotes. Values that
    // are not strings come back as their text form, and a nested object as "[object Object]".
    const QString relaxed = writeFile(dir, QStringLiteral("relaxed.json"),
                                      "\xEF\xBB\xBF{a: 'single', \"n\": 12.5, t: true, o: {x: 1}}");
    EXPECT_EQ(Common::parseJSONFile(relaxed),
              (QHash<QString, QString>{{"a", "single"}, {"n", "12.5"}, {"t", "true"}, {"o", "[object Object]"}}));

    const QString broken = writeFile(dir, QStringLiteral("broken.json"), "{\"a\": }");
    EXPECT_TRUE(Common::parseJSONFile(broken).isEmpty());
    EXPECT_TRUE(log.messages().isEmpty());

    const QString missing = dir.filePath(QStringLiteral("missing.json"));
    EXPECT_TRUE(Common::parseJSONFile(missing).isEmpty());
    EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral("Unable to open JSON file: ") + missing));
}

// getAvailableLangCodes looks below the current folder, so the test moves into a temporary folder
// and then back.
TEST(texts_test, language_codes_from_the_working_folder)
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("resources/tr"))));
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_TRUE(Common::getAvailableLangCodes().isEmpty());  // no files here, none built into the library

    for (const char* name : {"translations_sv.json", "translations_zh_CN.json", "translations.json", "_x.json",
                             "translations_cs.json", "de.json", "readme.txt"})
        writeFile(dir, QStringLiteral("resources/tr/") + QLatin1String(name), "{}");
    // The codes sv, zh_CN and cs come from the translations_ names, and three of the other four
    // names come back as en. The list is sorted.
    EXPECT_THAT(Common::getAvailableLangCodes(), ElementsAre("cs", "en", "en", "en", "sv", "zh_CN"));
    QDir::setCurrent(saved);
}

// Each round looks up only the first bracketed name and replaces every occurrence of it. In
// "twice", one round fills both [name]s, while in "nested" the [name] brought in by [inner] stays.
// A reference to an empty text stays as written, a "]" before the first "[" stops all filling, and
// a missing key gives an empty string.
TEST(texts_test, translation_references_are_filled_in)
{
    QHash<QString, QString> texts{
        {"greeting", "Hello [name]!"}, {"name", "World"},       {"unknown_first", "[nobody] and [name]"},
        {"nested", "[name] [inner]"},  {"inner", "[name]"},     {"empty_ref", "[blank]"},
        {"blank", ""},                 {"closed_first", "a ] [name]"}, {"twice", "[name], [name]"},
    };
    const std::pair<const char*, const char*> cases[] = {
        {"greeting", "Hello World!"},
        {"unknown_first", "[nobody] and [name]"},  // only the first name is looked at, every round
        {"nested", "World [name]"},                 // two rounds for two brackets
        {"empty_ref", "[blank]"},
        {"closed_first", "a ] [name]"},
        {"twice", "World, World"},
        {"absent", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Common::getText(texts, QString::fromLatin1(c.first)).toStdString(), c.second) << c.first;
}

// getTimezoneMinutes follows TZ once tzset has read it again. Etc/GMT+5 is five hours west of UTC
// under the POSIX sign rule, hence -300. The saved value is written back at the end.
TEST(texts_test, time_zone_offset_in_minutes)
{
    const QByteArray saved = qgetenv("TZ");
    const std::pair<const char*, int> cases[] = {{"Asia/Kolkata", 330}, {"Etc/GMT+5", -300}, {"UTC", 0}};
    for (const auto& c : cases) {
        qputenv("TZ", c.first);
        ::tzset();
        EXPECT_EQ(Common::getTimezoneMinutes(), c.second) << c.first;
    }
    qputenv("TZ", saved);
    ::tzset();
}
