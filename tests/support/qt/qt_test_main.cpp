#include <QCoreApplication>
#include <gmock/gmock.h>

#include "support/qt/LogPerTest.h"
#include "support/qt/PendingSettingsWriter.h"
#include "support/qt/SecretFreeFiles.h"

namespace {

// Before main(), so that no static initialiser reaches the real settings.
const bool installed = SecretFreeFiles::install();

}  // namespace

// The script engine keeps a few bytes of its own for the life of the process;
// the leak checker of the sanitizer build is told to ignore them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Script.so\n";
}

// Qt tests run inside a QCoreApplication so that event loops, timers and
// queued connections work; every run in a private home (see TestHome) whose
// log and settings files hold no secret at the end.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    testing::AddGlobalTestEnvironment(new SecretFreeFiles);
    testing::UnitTest::GetInstance()->listeners().Append(new LogPerTest);
    testing::UnitTest::GetInstance()->listeners().Append(new PendingSettingsWriter);
    return RUN_ALL_TESTS();
}
