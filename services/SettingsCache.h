#pragma once
#include <QString>

namespace VantorLib {

// The settings values read for every request and every masked log line
// ("nwreqtimer", the application's login and key, the passwords the log
// mask hides, the language): Common::getSettingsValue's answer, kept until
// the settings change, whether through Common::setSettingsValue in this
// process (Common::settingsRevision()) or in the settings file on disk by
// another writer (SettingsFileWatch: the system reports changes in its
// folder). A read that finds nothing changed looks at neither the settings
// nor the file.
// Any thread that may read the settings.
class SettingsCache {
public:
    static QString value(const QString& key);
    // Moves whenever the kept values are dropped: a reader that derives
    // values of its own from these rebuilds them when it has moved.
    static quint64 generation();
};

}  // namespace VantorLib
