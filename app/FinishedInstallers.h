#pragma once
#include <QSet>
#include <QString>

// The application updates that a page bridge of this process has finished
// downloading into the self-update folder. A page can fire the bridge's
// "installer downloaded" signal itself with any path; the application
// controller installs only a path that was recorded here, and only once.
//
// GUI thread only.
class FinishedInstallers {
public:
    static void add(const QString& path);
    // Whether path was recorded; it is forgotten either way.
    static bool take(const QString& path);

private:
    static QSet<QString>& paths();
};
