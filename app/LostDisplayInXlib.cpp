#include "LostDisplayInXlib.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "DisplayCheck.h"

namespace {

std::atomic<LostDisplayInXlib*> armed{nullptr};
// Xlib's own handler, which prints its message and ends the process.
std::atomic<XIOErrorHandler> xlibHandler{nullptr};

}  // namespace

LostDisplayInXlib::LostDisplayInXlib(const DisplayCheck& display) : _display(display)
{
    armed = this;
    xlibHandler = XSetIOErrorHandler(handle);
}

LostDisplayInXlib::~LostDisplayInXlib()
{
    disarm();
}

void LostDisplayInXlib::disarm()
{
    if (armed != this)
        return;
    armed = nullptr;
    const XIOErrorHandler current = XSetIOErrorHandler(xlibHandler);
    if (current != handle)
        XSetIOErrorHandler(current);
}

// Xlib ends the process itself where its handler returns.
int LostDisplayInXlib::handle(_XDisplay* display)
{
    const LostDisplayInXlib* const lost = armed;
    if (lost && lost->_display.displayLost()) {
        std::fprintf(stderr, "%s\n", lost->_display.lostLine().c_str());
        std::fflush(stderr);
        std::exit(1);
    }
    return xlibHandler.load()(display);
}
