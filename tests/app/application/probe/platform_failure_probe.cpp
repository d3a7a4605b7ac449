// The start-up's check of the display and Qt's messages while its platform
// sets itself up, without Qt: the program that the tests of PlatformFailure
// start on an X server of their own.
//
//   platform_failure_probe <fatal message>|--fault|- [--when-ready]
//
// Checks the display as Corvane does, sends Qt's warning that it could not
// connect to the display, prints "checked" and waits for a line on its
// standard input (the test ends the display meanwhile, or not). Then it
// sends the fatal message, or reads memory that it may not (--fault), while
// the platform sets itself up (with --when-ready: once it is ready) and,
// without either, says that the platform is ready and ends with 0. A display
// that cannot be reached ends it with 3 after the check's line. Its abort or
// fault leaves no core file.
#include <QLoggingCategory>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>

#include "DisplayCheck.h"
#include "PlatformFailure.h"

namespace {

Q_LOGGING_CATEGORY(platformCategory, "qt.qpa.xcb")

// A page that may not be read: a segmentation fault, as where Qt reads
// through a null pointer.
void fault()
{
    void* const page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::printf("%d\n", *static_cast<volatile int*>(page));
}

}  // namespace

int main(int argc, char** argv)
{
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    DisplayCheck display(1, argv);
    if (!display.problem().empty()) {
        std::fprintf(stderr, "%s\n", display.problem().c_str());
        return 3;
    }
    PlatformFailure failure(display);
    qCWarning(platformCategory, "could not connect to display");
    std::printf("checked\n");
    std::fflush(stdout);
    char answer[16];
    if (!std::fgets(answer, sizeof answer, stdin))
        return 4;
    if (argc > 2 && std::strcmp(argv[2], "--when-ready") == 0)
        failure.platformReady();
    if (argc > 1 && std::strcmp(argv[1], "--fault") == 0)
        fault();
    else if (argc > 1 && std::strcmp(argv[1], "-") != 0)
        qFatal("%s", argv[1]);
    failure.platformReady();
    return 0;
}
