#include "support/qt/SecretFreeFiles.h"

#include "Logger.h"
#include "support/qt/SecretScan.h"
#include "support/qt/TestHome.h"

bool SecretFreeFiles::install()
{
    TestHome::install();
    SecretScan::remember(QStringLiteral("HuskoMirenTabdelQo"));
    return true;
}

void SecretFreeFiles::TearDown()
{
    VantorLib::Logger::drop();
    const QStringList files = TestHome::logAndSettingsFiles();
    const QStringList found = SecretScan::findIn(files);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
