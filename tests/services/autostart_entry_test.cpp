#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "AutostartEntry.h"
#include "support/hang_limit.hpp"
#include "support/qt/QtPrinters.h"

using VantorLib::AutostartEntry;

// The login item names its program twice: to start it (Exec) and to tell
// whether it is still there (TryExec), so that the desktop skips an entry
// whose program was removed. The desktop's own validator judges the file.

namespace {

QString writtenEntry(const QString& program)
{
    EXPECT_TRUE(AutostartEntry::install(program));
    QFile file(AutostartEntry::filePath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// The validator's complaints about the written entry (empty when it accepts it).
QString validatorComplaints()
{
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {AutostartEntry::filePath()});
    if (!validator.waitForFinished(test_limits::kHangLimitMs))
        return QStringLiteral("desktop-file-validate did not end");
    const QString output = QString::fromUtf8(validator.readAll()).trimmed();
    if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("desktop-file-validate failed") : output;
    return output;
}

}  // namespace

TEST(autostart_entry_test, try_exec_names_the_started_program_as_a_string_value)
{
    struct Case {
        const char* program;
        const char* tryExec;
    };
    const Case cases[] = {
        {"/usr/bin/Corvane", "/usr/bin/Corvane"},
        {"/opt/my app/Corvane", "/opt/my app/Corvane"},
        {"/x/a\\b\"c$d%e/Corvane", "/x/a\\\\b\"c$d%e/Corvane"},
        {"/x/two\nlines\tand\rreturn/Corvane", "/x/two\\nlines\\tand\\rreturn/Corvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const QString program = QString::fromUtf8(c.program);
        const QString entry = writtenEntry(program);
        const QStringList lines = entry.split('\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(lines.contains(QStringLiteral("TryExec=") + QString::fromUtf8(c.tryExec))) << entry.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Exec=") + AutostartEntry::execLine(program))) << entry.toStdString();
        // Every value on one line of its own: nothing in the path breaks the entry.
        EXPECT_EQ(lines.size(), 8) << entry.toStdString();
        EXPECT_EQ(validatorComplaints(), QString()) << entry.toStdString();
    }
    EXPECT_TRUE(AutostartEntry::remove());
}

TEST(autostart_entry_test, string_values_escape_backslashes_control_characters_and_a_leading_space)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"a\\b", "a\\\\b"},
        {"new\nline", "new\\nline"},
        {"tab\there", "tab\\there"},
        {"cr\rhere", "cr\\rhere"},
        {" lead and  inner ", "\\slead and  inner "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutostartEntry::stringValue(QString::fromLatin1(c.first)).toStdString(), c.second) << c.first;
}
