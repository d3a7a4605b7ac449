// Address sanitizer builds of the application's test programs: Qt's
// offscreen platform plugin never frees the screen and cursor it makes when
// the application starts, and the web engine keeps process-wide caches to
// the end. Whole allocation stacks (Qt is built without frame pointers) let
// the suppressions name those places rather than hiding every leak of a Qt
// constructor. Linked as an object into each program, where the sanitizer
// runtime finds these functions.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:libQt5WebKit.so\n"
           "leak:libQt5Script.so\n";
}
