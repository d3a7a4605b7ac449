#include <QCoreApplication>
#include <gmock/gmock.h>

#include "Logger.h"
#include "support/qt/SecretScan.h"
#include "support/qt/TestHome.h"

namespace {

// Every Qt test runs in a private home (see TestHome). At the end of each
// run the log files and the settings store are searched for the passwords
// and keys that the tests used: none may be there.
class SecretFreeFiles : public testing::Environment {
public:
    void TearDown() override
    {
        VantorLib::Logger::drop();
        const QStringList files = TestHome::logAndSettingsFiles();
        const QStringList found = SecretScan::findIn(files);
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    }
};

// Before main(), so that no static initialiser reaches the real settings.
const bool installed = [] {
    TestHome::install();
    SecretScan::remember(QStringLiteral("HuskoMirenTabdelQo"));
    return true;
}();

}  // namespace

// The script engine keeps a few bytes of its own for the life of the process;
// the leak checker of the sanitizer build is told to ignore them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Script.so\n";
}

// Qt tests run inside a QCoreApplication so that event loops, timers and
// queued connections work.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    testing::AddGlobalTestEnvironment(new SecretFreeFiles);
    return RUN_ALL_TESTS();
}
