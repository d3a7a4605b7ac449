#pragma once
#include <QIcon>

#include "ConnectionProviderFactory.h"

class SingleInstance;
class VantorClientMain;

// The program's start-up and shut-down around the event loop. Main thread only.

// The whole program (what main() runs): returns 1 after one line on the
// standard error when Qt would find no display (DisplayCheck: no X display
// that answers, or no such screen, where Qt would use X11; Wayland alone
// named, without its plugin or display), and ends with one line and status 1
// where Qt would abort while its platform sets itself up, or because the
// display went after the check (PlatformFailure); otherwise registers the
// built-in resources,
// wakes a running instance and returns 0 when there is one (1 when one holds
// the instance lock but does not answer in time); otherwise builds
// the application controller with a provider of providerFactory, runs the
// event loop and tears everything down in order, the settings' last write
// and the log's footer last. When Qt (or another library) ends the process
// through exit() instead, at any moment from the start on, the provider and
// the device library are stopped before the settings' write and the footer
// all the same (ApplicationEnd).
// Returns the loop's result.
// While the desktop has no tray (at the start, and whenever it goes later),
// closing the last window ends the loop as the tray menu's Quit would.
int runCorvane(int argc, char** argv, const ConnectionProviderFactory& providerFactory);

// The application's icon (16 and 128 pixels, from the built-in resources):
// every window's, and the one the desktop shows for the running program.
QIcon applicationIcon();

// Makes controller the window that later starts wake, and hands their
// messages to it. False (and logged) when the connection failed.
bool adoptController(SingleInstance& instance, VantorClientMain* controller);

// Confines Qt's plug-in search to the executable's folder when a folder
// "PlugIns" stands beside it (a bundled installation); otherwise leaves
// Qt's own search paths. True in the first case.
bool setAppLibraryPaths();

// Clicks on a dock icon: Linux desktops have no dock, so nothing is
// installed; activating the tray icon or starting again covers it.
void setupDockClickHandler();
// What a dock click does: shows the current window; false while no
// controller exists.
bool dockClickHandler();
