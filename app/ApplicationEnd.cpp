#include "ApplicationEnd.h"

#include <cstdlib>

#include "Logger.h"
#include "SettingsStore.h"

namespace {

bool finished = false;

// After a normal end the application has finished already.
extern "C" void finishAtExit()
{
    if (!finished)
        ApplicationEnd::finish();
}

}  // namespace

void ApplicationEnd::finish()
{
    finished = true;
    VantorLib::SettingsStore::instance().flushAtExit();
    VantorLib::Logger::drop();
}

// The store is made first, so that it is destroyed only after the handler
// has run (exit() runs handlers and destructors of statics in the reverse
// order of their making).
void ApplicationEnd::finishAlsoAtExit()
{
    static const bool registered = (VantorLib::SettingsStore::instance(), std::atexit(finishAtExit) == 0);
    (void)registered;
}
