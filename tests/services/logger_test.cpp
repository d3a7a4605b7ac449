/*
 * Tests the Logger singleton, which writes daily files named cv_ plus the date plus .log under the
 * home's "kelvo/logs" folder. The tests cover headers and footers per start, escaping, cutting and
 * masking of lines, file modes, the midnight rollover, pruning of old files, thread safety, and
 * what happens after the footer or when no folder can be made. A FakeClock passed to
 * Logger::setClock fixes both the current time and each file's creation time, so the test decides
 * the dates and ages. The fixture drops any earlier Logger, re-enables creation and points HOME at
 * a fresh folder. Tests call Logger::drop to write the footer before reading a file back. The last
 * test checks the real LogClock's local time in several time zones.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <ctime>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "Common.h"
#include "LogClock.h"
#include "Logger.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/SecretScan.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using VantorLib::Logger;

namespace {

// Parses the text as a local time. Text that does not match the format gives an invalid QDateTime.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// now returns current. created looks up the file name in born and falls back to current, so files
// the Logger makes itself count as born now.
class FakeClock : public VantorLib::LogClock {
public:
    QDateTime now() const override { return current; }
    QDateTime created(const QFileInfo& file) const override { return born.value(file.fileName(), current); }

    QDateTime current;
    QHash<QString, QDateTime> born;
};

// The rule of 82 '=' characters that surrounds the header and footer text.
const QString kRule = QString(82, QLatin1Char('='));

// Each test gets its own home folder (so its own log folder) and clock.
class logger_test : public testing::Test {
protected:
    void SetUp() override
    {
        Logger::drop();
        Logger::startAgain();
        savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        clock.current = at("2024-03-05 14:07:09.123");
        // The clock is set before any instance exists, so the first header's start time is the
        // fixed one.
        Logger::setClock(&clock);
    }

    void TearDown() override
    {
        // The footer is written here while the fake clock is still set; only then are the clock
        // and HOME restored.
        Logger::drop();
        Logger::setClock(nullptr);
        qputenv("HOME", savedHome);
    }

    QString logFolder() const { return home.path() + QStringLiteral("/kelvo/logs"); }

    // Requires a trailing newline and chops it, so that split gives no empty last element. A
    // missing file gives the single entry "<missing>", so comparisons fail with a readable value.
    QStringList fileLines(const QString& name) const
    {
        QFile file(logFolder() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing>")};
        QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
        text.chop(1);
        return text.split(QLatin1Char('\n'));
    }

    // Eight lines: a blank, the rule, the start time as dd.MM.yyyy HH:mm:ss, the Qt and OS
    // versions, the log folder with a trailing slash, the rule and a blank. Message lines
    // therefore start at index 8, hence the mid(8) calls below.
    QStringList header(const char* started) const
    {
        return {QString(),
                kRule,
                QStringLiteral("Application started at: ") + QLatin1String(started),
                QStringLiteral("Qt version: " QT_VERSION_STR),
                QStringLiteral("OS version: ") + QSysInfo::prettyProductName(),
                QStringLiteral("Logfile path: ") + logFolder() + QLatin1Char('/'),
                kRule,
                QString()};
    }

    // Four lines, with the close time in the same format as the start time.
    static QStringList footer(const char* closed)
    {
        return {QString(), kRule, QStringLiteral("Application closed at: ") + QLatin1String(closed), kRule};
    }

    // Makes the folder first, because no Logger may have made it yet. It leaves an empty file
    // whose creation time the fake clock will report as born.
    void touch(const QString& name, const QDateTime& born)
    {
        QDir().mkpath(logFolder());
        QFile file(logFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        clock.born.insert(name, born);
    }

    QTemporaryDir home;
    QByteArray savedHome;
    FakeClock clock;
};

}  // namespace

TEST_F(logger_test, two_starts_on_one_day_give_one_file_with_two_headers_and_footers)
{
    // The first start writes the header, then the line.
    Logger::instance()->logPrint(QStringLiteral("first"));
    Logger::drop();
    Logger::startAgain();
    clock.current = at("2024-03-05 18:30:00.000");
    // The embedded newline is written as a backslash and 'n', so the text stays on one line.
    Logger::instance()->logPrint(QStringLiteral("two\nparts"));
    Logger::drop();
    // Only one footer may follow the second run.
    Logger::drop();  // a second drop does nothing

    QStringList expected = header("05.03.2024 14:07:09");
    expected << QStringLiteral("first") << footer("05.03.2024 14:07:09") << header("05.03.2024 18:30:00")
             << QStringLiteral("two\\nparts") << footer("05.03.2024 18:30:00");
    // Both runs append to the same day's file. Each header and footer carries the clock's time at
    // that point.
    EXPECT_THAT(fileLines(QStringLiteral("cv_20240305.log")), ElementsAreArray(expected));
    EXPECT_EQ(QDir(logFolder()).entryList(QDir::Files), QStringList{QStringLiteral("cv_20240305.log")});
}

// What the shut-down writes after the footer (a late settings write, a
// thread still ending) goes to the standard error: the file ends with the
// footer, no second header follows it, and no log object is made again,
// also when the application ended before its first line; those lines are
// masked as the log's are.
TEST_F(logger_test, after_the_footer_lines_go_to_the_standard_error_and_no_log_is_made_again)
{
    for (const bool logged : {true, false}) {
        SCOPED_TRACE(logged);
        Logger::startAgain();
        if (logged)
            Logger::write(QStringLiteral("running"));
        Logger::drop();
        const QStringList closed = fileLines(QStringLiteral("cv_20240305.log"));

        // gtest's internal capture collects what goes to the standard error during the late write.
        testing::internal::CaptureStderr();
        Logger::write(QStringLiteral("late\nline ?token=Late-Secret-7"));
        const std::string stderrText = testing::internal::GetCapturedStderr();

        // The late write must not bring the Logger back.
        EXPECT_EQ(Logger::instance(), nullptr);
        EXPECT_EQ(fileLines(QStringLiteral("cv_20240305.log")), closed);
        // Only the end is compared, because whatever comes before the text on the standard error
        // is not checked. The newline is escaped and the token value masked.
        EXPECT_THAT(stderrText, testing::EndsWith("late\\nline ?token=***\n"));
    }
    EXPECT_EQ(fileLines(QStringLiteral("cv_20240305.log")).filter(QStringLiteral("Application started at")).size(), 1);
}

// A text from a device or a page can hold anything: in the file each line
// stays one line, its controls and invisible format characters escaped,
// everything else byte for byte; the signal carries the line as it was given.
TEST_F(logger_test, control_characters_are_escaped_in_the_file)
{
    // Escapes seen here: the newline, carriage return and tab become \n, \r and \t. Other controls
    // and invisible format characters become \x followed by lowercase hex of the code point, at
    // least two digits (NUL gives \x00, U+2028 gives \x2028, U+E0001 gives \xe0001). The emoji and
    // text that already holds backslashes are kept.
    const struct {
        QString given;
        QString written;
    } cases[] = {
        {"model: Z910\n[09:00:00.000] [1] forged", "model: Z910\\n[09:00:00.000] [1] forged"},
        {"cr\r lf\n tab\t", "cr\\r lf\\n tab\\t"},
        {QString("nul") + QChar(0) + "esc\x1b[2Jdel\x7f", "nul\\x00esc\\x1b[2Jdel\\x7f"},
        {QString("next") + QChar(0x85) + "line" + QChar(0x2028) + "para" + QChar(0x2029),
         "next\\x85line\\x2028para\\x2029"},
        {QString("device ") + QChar(0x202E) + "gpj.exe" + QChar(0x200B) + QChar(0xFEFF) + "end",
         "device \\x202egpj.exe\\x200b\\xfeffend"},
        {QString("tag ") + QString::fromUcs4(U"\U000E0001") + " emoji " + QString::fromUcs4(U"\U0001F600"),
         QString("tag \\xe0001 emoji ") + QString::fromUcs4(U"\U0001F600")},
        {"plain C:\\dir \\n stays, \u00e4\u00f6 \u20ac too", "plain C:\\dir \\n stays, \u00e4\u00f6 \u20ac too"},
    };
    LogCapture capture;
    Logger* log = Logger::instance();
    for (const auto& c : cases)
        log->logPrint(c.given);
    Logger::drop();

    QStringList written;
    QStringList given;
    for (const auto& c : cases) {
        written << c.written;
        given << c.given;
    }
    // Index 8 skips the header.
    EXPECT_THAT(fileLines(QStringLiteral("cv_20240305.log")).mid(8, written.size()), ElementsAreArray(written));
    // The signal gets each text unescaped, exactly as given.
    EXPECT_EQ(capture.lines(), given);
}

// The log tells what the user did: only its owner may read it, also when an
// earlier version left the folder and its files open to all.
TEST_F(logger_test, the_folder_and_its_files_are_the_owners_alone)
{
    // Owner read/write plus read for group and others, the mode an old file is left with.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    touch(QStringLiteral("cv_20240301.log"), at("2024-03-01 08:00:00.000"));
    ASSERT_TRUE(QFile::setPermissions(logFolder(), open | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(logFolder() + QStringLiteral("/cv_20240301.log"), open));

    Logger* log = Logger::instance();
    log->logPrint(QStringLiteral("today"));
    // Logging after midnight opens a second new file, so both newly made files are checked as well
    // as the old one.
    clock.current = at("2024-03-06 00:00:01.000");
    log->logPrint(QStringLiteral("tomorrow"));
    Logger::drop();

    // Uses stat and a 0777 mask. A failed stat gives -1, which fails the comparison visibly.
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    // The folder is narrowed from 0755 to 0700, and each file, old or new, to 0600.
    EXPECT_EQ(mode(logFolder()), 0700);
    for (const char* name : {"cv_20240301.log", "cv_20240305.log", "cv_20240306.log"})
        EXPECT_EQ(mode(logFolder() + QLatin1Char('/') + QLatin1String(name)), 0600) << name;
}

TEST_F(logger_test, prefix_is_time_of_day_and_process_id)
{
    clock.current = at("2024-03-05 09:08:07.006");
    QString text = QStringLiteral("x");
    // Appends "[HH:mm:ss.zzz] [pid] " to the string in place, after its existing "x", using the
    // fake clock's time.
    VantorLib::_LOG_PREFIX(text);
    EXPECT_EQ(text, QStringLiteral("x[09:08:07.006] [%1] ").arg(QCoreApplication::applicationPid()));

    LogCapture capture;
    ASSERT_TRUE(capture.connected());
    // Logger::write adds this prefix, while logPrint lines reach the signal bare in the other
    // tests. The text's leading space is kept, which gives two spaces after the pid.
    Logger::write(QStringLiteral(" ERROR: broken"));
    EXPECT_THAT(capture.lines(),
                ElementsAre(QStringLiteral("[09:08:07.006] [%1]  ERROR: broken").arg(QCoreApplication::applicationPid())));
}

TEST_F(logger_test, rolls_over_at_midnight_without_header_and_not_when_the_clock_goes_back)
{
    // One tenth of a second before midnight, so the next line falls on the next day.
    clock.current = at("2024-03-05 23:59:59.900");
    LogCapture capture;
    ASSERT_TRUE(capture.connected());
    Logger* log = Logger::instance();
    log->logPrint(QStringLiteral("before"));
    clock.current = at("2024-03-06 00:00:00.100");
    log->logPrint(QStringLiteral("after"));
    // The clock goes back a day, but the Logger stays on the newer file.
    clock.current = at("2024-03-05 12:00:00.000");
    log->logPrint(QStringLiteral("back"));
    EXPECT_EQ(log->getCurrentFile(), logFolder() + QStringLiteral("/cv_20240306.log"));
    Logger::drop();

    // The old file ends with its one line: the rollover writes no footer there.
    EXPECT_EQ(fileLines(QStringLiteral("cv_20240305.log")).mid(8), QStringList{QStringLiteral("before")});
    QStringList expected{QStringLiteral("after"), QStringLiteral("back")};
    // The new file has no header. Its footer carries the clock's time at the drop, which is after
    // the clock went back.
    expected << footer("05.03.2024 12:00:00");
    EXPECT_THAT(fileLines(QStringLiteral("cv_20240306.log")), ElementsAreArray(expected));
    EXPECT_THAT(capture.lines(), ElementsAre("before", "after", "back"));
}

TEST_F(logger_test, start_removes_files_of_more_than_twenty_days)
{
    // Ages are counted in midnights passed. From 15 February 08:00 to this time, 14 midnights fall
    // in the 29-day February and 6 in March, making 20. A file born one day earlier crosses 21.
    clock.current = at("2024-03-06 00:01:00.000");
    touch(QStringLiteral("cv_20240215.log"), at("2024-02-15 08:00:00.000"));  // 20 midnights: kept
    touch(QStringLiteral("cv_20240214.log"), at("2024-02-14 23:59:00.000"));  // 21 midnights: removed
    touch(QStringLiteral("cv_20230101.log"), at("2023-01-01 00:00:00.000"));  // removed
    // Only names of the form cv_ plus eight digits plus .log are pruned. This one has seven
    // digits, and the .txt and notes files do not match at all.
    touch(QStringLiteral("cv_2024010.log"), at("2023-01-01 00:00:00.000"));   // not the pattern
    touch(QStringLiteral("cv_20230101.txt"), at("2023-01-01 00:00:00.000"));
    touch(QStringLiteral("notes.log"), at("2023-01-01 00:00:00.000"));

    // Making the instance alone runs the pruning.
    Logger::instance();
    Logger::drop();

    EXPECT_THAT(QDir(logFolder()).entryList(QDir::Files),
                testing::UnorderedElementsAre("cv_2024010.log", "cv_20230101.txt", "cv_20240215.log", "cv_20240306.log", "notes.log"));
    const QStringList lines = fileLines(QStringLiteral("cv_20240306.log"));
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines.mid(0, 8), header("06.03.2024 00:01:00"));
    // The removal lines come right after the header, in no fixed order.
    EXPECT_THAT(lines.mid(8, 2),
                testing::UnorderedElementsAre(
                    QStringLiteral("Removing logfile: ") + logFolder() + QStringLiteral("/cv_20240214.log"),
                    QStringLiteral("Removing logfile: ") + logFolder() + QStringLiteral("/cv_20230101.log")));
}

// A line longer than a reader can page through (64 Ki characters) is cut,
// with a mark of how much was left out, in the file and on the signal; a
// character beyond the first plane at the cut is not split.
TEST_F(logger_test, a_line_longer_than_64_ki_characters_is_cut_with_a_mark)
{
    // The longest line kept whole is 65536 UTF-16 units, as the first case shows.
    const int longest = 64 * 1024;
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const struct {
        QString given;
        QString written;
    } cases[] = {
        {QString(longest, 'a'), QString(longest, 'a')},
        {QString(2000000, 'b') + QString(28, 'c'),
         QString(longest, 'b') + QStringLiteral("\u2026 [1934492 characters left out]")},
        {QString(longest - 1, 'd') + smile + "e",
         QString(longest - 1, 'd') + QStringLiteral("\u2026 [3 characters left out]")},
    };
    LogCapture capture;
    Logger* log = Logger::instance();
    for (const auto& c : cases)
        log->logPrint(c.given);
    Logger::drop();

    const QStringList lines = fileLines(QStringLiteral("cv_20240305.log"));
    // Checks that enough lines were written before indexing into them.
    ASSERT_GT(lines.size(), 8 + int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines.at(8 + int(i)), cases[i].written) << i;
        // The signal carries the same cut text as the file.
        EXPECT_EQ(capture.lines().value(int(i)), cases[i].written) << i;
    }
}

// Every line is masked before it is written: a stored password, the value of
// a token field.
TEST_F(logger_test, lines_are_masked_before_they_are_written)
{
    SecretScan::remember(QStringLiteral("Logger-Pr0xy-Secret"));
    // The stored proxy password is masked wherever it appears in a line.
    VantorLib::Common::setSettingsValue(QStringLiteral("proxypassword"), QStringLiteral("Logger-Pr0xy-Secret"));
    LogCapture capture;
    Logger::instance()->logPrint(QStringLiteral("proxy Logger-Pr0xy-Secret, GET /x?token=abc123&page=2"));
    Logger::drop();
    // Clears the setting, so later tests do not mask this value.
    VantorLib::Common::setSettingsValue(QStringLiteral("proxypassword"), QString());

    // Only the token's value is masked, up to the '&'; the page parameter is kept.
    const QString masked = QStringLiteral("proxy ***, GET /x?token=***&page=2");
    EXPECT_EQ(fileLines(QStringLiteral("cv_20240305.log")).value(8), masked);
    EXPECT_THAT(capture.lines(), ElementsAre(masked));
}

TEST_F(logger_test, without_a_file_lines_still_reach_the_signal)
{
    QDir().mkpath(home.path() + QStringLiteral("/kelvo"));
    // A plain file at the log folder's path makes creating the folder fail.
    QFile blocker(logFolder());  // a file where the log folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Static, because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture.
    static QStringList debugLines;
    debugLines.clear();
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { debugLines.append(text); });
    LogCapture capture;
    Logger::instance()->logPrint(QStringLiteral("still here"));
    // Restores the previous handler before any assertion.
    qInstallMessageHandler(previous);

    EXPECT_TRUE(capture.connected());
    EXPECT_THAT(capture.lines(), ElementsAre("still here"));
    // The failed open is reported through Qt's message output.
    EXPECT_TRUE(debugLines.contains(QStringLiteral("Logger file open failed!"))) << debugLines.join('|').toStdString();
}

TEST_F(logger_test, lines_from_many_threads_land_whole)
{
    const int threads = 4;
    const int perThread = 200;
    Logger* log = Logger::instance();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // Each of the 4 threads writes 200 lines through the same Logger pointer.
        writers.emplace_back([log, t] {
            for (int i = 0; i < perThread; ++i)
                log->logPrint(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('x')));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    Logger::drop();

    const QStringList lines = fileLines(QStringLiteral("cv_20240305.log")).mid(8);
    // 800 message lines plus the 4 footer lines.
    ASSERT_EQ(lines.size(), threads * perThread + 4);
    for (const QString& line : lines.mid(0, threads * perThread))
        EXPECT_TRUE(line.startsWith(QStringLiteral("thread ")) && line.endsWith(QString(40, QLatin1Char('x'))));
}

// The system clock's local time is the wall clock's, in a zone with summer
// time too, though it looks the zone up only once a minute.
TEST(log_clock_test, system_clock_gives_the_local_time_of_day)
{
    const QByteArray savedZone = qgetenv("TZ");
    for (const char* zone : {"UTC", "Europe/Helsinki", "America/St_Johns"}) {
        qputenv("TZ", zone);
        // tzset makes the C library read TZ again.
        tzset();
        // A fresh clock for each zone, so no zone it looked up before carries over.
        const VantorLib::LogClock clock;
        const QDateTime wall = QDateTime::currentDateTime();
        const QDateTime logged = clock.now();
        EXPECT_EQ(logged.offsetFromUtc(), wall.offsetFromUtc()) << zone;
        // Both times are read a moment apart, so a second's slack is allowed.
        EXPECT_LE(qAbs(wall.msecsTo(logged)), 1000) << zone;
        // Compares the logged date with the wall clock's date at the same instant.
        EXPECT_EQ(logged.date(), wall.addMSecs(wall.msecsTo(logged)).date()) << zone;
    }
    // Unsets TZ if it was unset before, instead of leaving it empty.
    savedZone.isNull() ? qunsetenv("TZ") : qputenv("TZ", savedZone);
    tzset();
}
