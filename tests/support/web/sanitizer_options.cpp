// Address sanitizer builds of the application's test programs: Qt's
// offscreen platform plugin never frees the screen and cursor it makes when
// the application starts, and the web and script engines keep process-wide
// caches to the end. Whole allocation stacks (Qt is built without frame
// pointers) let the leak checker tell those from ours. Linked as an object
// into each program, where the sanitizer runtime finds these functions.
//
// The engines' own allocations are told apart when they are made, by their
// allocation stack: the code nearest to the allocation, past the system's
// and Qt's helper libraries (the C and C++ runtimes, QString's and
// QByteArray's storage, GLib), lies in the web or script engine. Those are
// left out of the leak check; everything else is checked. A slot of ours
// that page script calls has the engine's frames below it, not nearest to
// its allocations, so a leak there is reported (tests/asan shows it). A
// suppression by the engine's library would hide it: whole stacks match
// by any frame, and below every call from a page lie the engine's.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

// Fontconfig's and D-Bus's own buffers, which a process that ends through
// exit() (its application object never destroyed) still holds: nothing of
// ours allocates through those libraries, and they call nothing of ours.
// And the menu items that Qt makes for a tray icon's menu as it sets it on
// a notification-item tray (over D-Bus), which Qt never frees; the menu
// itself is ours and made before, outside that call, and stays checked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:QSystemTrayIcon::setContextMenu\n";
}

#if defined(__SANITIZE_ADDRESS__)
#include <link.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstring>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

enum class Code { Engine, System, Ours };

struct Segment {
    std::uintptr_t start;
    std::uintptr_t end;
    Code code;
};

// The programs' modules at start-up (the engines are linked, not loaded
// later); few enough for a fixed table.
Segment segments[512];
int segmentCount = 0;

Code codeOf(const char* path)
{
    static const char* const engines[] = {"/libQt5WebKit.so", "/libQt5WebKitWidgets.so", "/libQt5Script.so"};
    for (const char* engine : engines)
        if (std::strstr(path, engine))
            return Code::Engine;
    const bool system = std::strncmp(path, "/lib", 4) == 0 || std::strncmp(path, "/usr/lib", 8) == 0 ||
                        std::strstr(path, "linux-vdso") != nullptr;
    return system ? Code::System : Code::Ours;  // the program itself has no path here
}

int addSegments(dl_phdr_info* info, size_t, void*)
{
    const Code code = codeOf(info->dlpi_name ? info->dlpi_name : "");
    for (int header = 0; header < info->dlpi_phnum && segmentCount < 512; ++header) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[header];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X))
            continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        segments[segmentCount++] = {start, start + segment.p_memsz, code};
    }
    return 0;
}

// Code loaded later (Qt's plugins, the script engine's generated code)
// counts as the system's.
Code codeAt(std::uintptr_t pc)
{
    for (int index = 0; index < segmentCount; ++index)
        if (pc >= segments[index].start && pc < segments[index].end)
            return segments[index].code;
    return Code::System;
}

void leaveEngineAllocationsOut(const volatile void* pointer, size_t)
{
    void* trace[24];
    int thread = 0;
    void* const address = const_cast<void*>(pointer);
    const size_t frames = __asan_get_alloc_stack(address, trace, 24, &thread);
    // Frame 0 is the sanitizer's malloc or operator new.
    for (size_t frame = 1; frame < frames; ++frame) {
        const Code code = codeAt(reinterpret_cast<std::uintptr_t>(trace[frame]));
        if (code == Code::Ours)
            return;
        if (code == Code::Engine) {
            __lsan_ignore_object(address);
            return;
        }
    }
}

void onFree(const volatile void*) {}

bool install()
{
    dl_iterate_phdr(addSegments, nullptr);
    // The sanitizer takes the two hooks together.
    __sanitizer_install_malloc_and_free_hooks(leaveEngineAllocationsOut, onFree);
    return true;
}

[[maybe_unused]] const bool installed = install();

}  // namespace
#endif
