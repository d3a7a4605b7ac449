#include "support/qt/SecretFreeFiles.h"

#include "Common.h"
#include "Logger.h"
#include "SettingsStore.h"
#include "support/qt/SecretScan.h"
#include "support/qt/TestHome.h"

namespace {

// The logins this test program is configured with: the application key and
// the web service's login, each also in its Basic header form.
void rememberConfiguredLogins()
{
    using VantorLib::Common;
    SecretScan::rememberLogin(Common::getSettingsValue(QStringLiteral("apploginname")),
                              Common::getSettingsValue(QStringLiteral("apploginapikey")));
    SecretScan::rememberLogin(Common::getSettingsValue(QStringLiteral("zemraloginname")),
                              Common::getSettingsValue(QStringLiteral("zemraloginpass")));
}

}  // namespace

bool SecretFreeFiles::install()
{
    TestHome::install();
    SecretScan::remember(QStringLiteral("HuskoMirenTabdelQo"));
    return true;
}

void SecretFreeFiles::TearDown()
{
    rememberConfiguredLogins();
    VantorLib::SettingsStore::instance().flushAtExit();  // what the shut-down would write
    VantorLib::Logger::drop();
    const QStringList files = TestHome::logAndSettingsFiles();
    const QStringList found = SecretScan::findIn(files);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}
