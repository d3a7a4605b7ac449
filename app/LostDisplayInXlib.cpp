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
// How Qt's own handler begins its warning before it hands the end to Xlib's.
const char kConnectionBroke[] = "The X11 connection broke";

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

void LostDisplayInXlib::qtMessage(QtMsgType type, const QString& text) const
{
    if (type == QtWarningMsg && armed == this && text.startsWith(QLatin1String(kConnectionBroke)))
        endWhereDisplayLost();
}

// Xlib ends the process itself where its handler returns.
int LostDisplayInXlib::handle(_XDisplay* display)
{
    const LostDisplayInXlib* const lost = armed;
    if (lost)
        lost->endWhereDisplayLost();
    return xlibHandler.load()(display);
}

void LostDisplayInXlib::endWhereDisplayLost() const
{
    if (!_display.displayLost())
        return;
    std::fprintf(stderr, "%s\n", _display.lostLine().c_str());
    std::fflush(stderr);
    std::exit(1);
}
