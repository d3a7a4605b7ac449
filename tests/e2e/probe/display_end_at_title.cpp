// Preloaded into Corvane by the tests of its end, to end its display at one
// moment of Qt's X platform's set-up: as it titles its first window (the
// selection's), after Xlib has opened the display and Qt has put its own
// handler of a broken connection in place. Qt titles that window through
// Xlib's XSetWMName, which sends what Qt has asked of the server before.
//
// At the first call, before Xlib's own, it makes one more connection to the
// display and waits until that connection has got its answer or has ended:
// a CuttingXRelay that cuts every connection as that one comes ends the
// display right there, Qt's connection and the start-up check's first. Any
// later call is Xlib's own and nothing else.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atomic>
#include <dlfcn.h>
#include <xcb/xcb.h>

namespace {

using SetWmName = void (*)(Display*, Window, XTextProperty*);

void connectOnceMore()
{
    xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
    xcb_disconnect(connection);
}

}  // namespace

extern "C" void XSetWMName(Display* display, Window window, XTextProperty* name)
{
    static std::atomic<bool> passed{false};
    if (!passed.exchange(true))
        connectOnceMore();
    reinterpret_cast<SetWmName>(::dlsym(RTLD_NEXT, "XSetWMName"))(display, window, name);
}
