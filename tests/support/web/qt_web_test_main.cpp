#include <QApplication>
#include <gmock/gmock.h>

// Address sanitizer builds: Qt's offscreen platform plugin never frees the
// screen and cursor it makes when the application starts, and the web
// engine keeps process-wide caches to the end. Whole allocation stacks (Qt
// is built without frame pointers) let the suppressions name those places
// rather than hiding every leak of a Qt constructor.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:libQt5WebKit.so\n";
}

// The application's tests run inside a QApplication (web views and images
// need the GUI classes). Without a display, and when nothing chose a
// platform (as when the build lists the tests), they run offscreen.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
