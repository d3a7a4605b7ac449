#pragma once

// The one reading of the setting "nwreqtimer", the time-out of the web
// requests of the page bridge and of the content-server client: whole
// seconds; 60 when the text is not a positive whole number (a zero would fail
// every request at once); at most what still fits an int in milliseconds.
// Read through SettingsCache at every call, so a change shows at once; any
// thread that may read the settings.
class NetworkRequestTimeout {
public:
    static int seconds();
    static int milliseconds();
};
