#pragma once
#include <QString>

// Names that pages hand to the bridge and that end up in paths on this
// computer. Plain functions of the text, any thread.
class PageNames {
public:
    // A device id as the pages write it: 1 to 16 hexadecimal digits, nothing
    // else (no sign, prefix or spaces).
    static bool isDeviceId(const QString& id);
    // A file or folder name that stays inside the folder it is joined to
    // (the services' ConfinedPath::isPlainName).
    static bool isPlainName(const QString& name);
};
