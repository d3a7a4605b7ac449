// The test harness's secret scan: what it must find in a log or settings
// file. The secrets remembered here are also searched for at the end of the
// run, in this program's real log and settings, where none may be.
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include "support/qt/SecretScan.h"

TEST(secret_scan_test, finds_a_login_as_text_in_base64_and_as_a_basic_header)
{
    const QString name = QStringLiteral("runner@example.com");
    const QString password = QStringLiteral("Scan-Pa55word-2718");
    SecretScan::rememberLogin(name, password);
    const QByteArray basic = (name + QLatin1Char(':') + password).toLatin1().toBase64();
    ASSERT_FALSE(basic.contains(password.toLatin1()));
    ASSERT_FALSE(basic.contains(password.toLatin1().toBase64()));

    const struct {
        const char* file;
        QByteArray content;
        bool found;
    } cases[] = {
        {"typed.log", "login with " + password.toLatin1() + " done", true},
        {"encoded.log", "value " + password.toLatin1().toBase64(), true},
        {"header.log", "[12:00:00.000] [7] Authorization: Basic " + basic + "\n", true},
        {"clean.log", "[12:00:00.000] [7] Authorization: Basic ***\n", false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_EQ(!SecretScan::findIn({path}).isEmpty(), c.found) << c.file;
    }
}
