#pragma once
#include <QString>

namespace VantorLib {

// The login item: an XDG autostart entry ("KelvoCorvane.desktop" in
// $XDG_CONFIG_HOME/autostart) that starts the given program at login, with
// the icon the package installs in the desktop's icon theme ("corvane").
// Its TryExec names the same program, so that the desktop skips the entry
// once the program is gone (a removed package leaves the user's entry).
class AutostartEntry {
public:
    static QString filePath();
    // The Exec value of a program path, quoted as desktop entries want it.
    static QString execLine(const QString& program);
    // A desktop entry's string value: backslash and control characters
    // escaped, a leading space written as "\s".
    static QString stringValue(const QString& text);
    static QString contents(const QString& program);

    static bool install(const QString& program);
    static bool remove();
};

}  // namespace VantorLib
