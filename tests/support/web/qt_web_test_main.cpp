#include <QApplication>
#include <gmock/gmock.h>

#include "support/qt/LogPerTest.h"
#include "support/qt/PendingSettingsWriter.h"
#include "support/qt/SecretFreeFiles.h"

namespace {

// Before main(), so that no static initialiser reaches the real settings.
const bool installed = SecretFreeFiles::install();

}  // namespace

// The application's tests run inside a QApplication (web views and images
// need the GUI classes), in a private home whose log and settings files hold
// no secret at the end. Without a display, and when nothing chose a
// platform (as when the build lists the tests), they run offscreen; programs
// the tests start inherit that choice and the private home.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    testing::AddGlobalTestEnvironment(new SecretFreeFiles);
    testing::UnitTest::GetInstance()->listeners().Append(new LogPerTest);
    testing::UnitTest::GetInstance()->listeners().Append(new PendingSettingsWriter);
    return RUN_ALL_TESTS();
}
