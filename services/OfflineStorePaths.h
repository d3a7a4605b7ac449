#pragma once
#include <QString>

namespace VantorLib {

// Where the offline file store may read and write. The names come from
// pages, so each is confined to its folder: it may hold no ".." part, and
// what it names must lie below the folder once every link is resolved
// (ConfinedPath).
//
// Reads: ":/" resources, and regular files inside the application's offline
// folder (the setting "offlinefiledir" in the application's folder).
// Writes: files inside the private temporary data folder.
//
// Each answer is the path to use, or empty when the name is refused or
// names nothing usable. Plain functions of the file system, any thread.
class OfflineStorePaths {
public:
    // A resource as it is; an absolute path as it is; any other name
    // after rootPath.
    static QString readable(const QString& file, const QString& rootPath);
    // rootPath + file, when that is a regular file it may read.
    static QString existing(const QString& file, const QString& rootPath);
    // file, an absolute path, when it may be written: a regular file or
    // none yet, not a link.
    static QString writable(const QString& file);

    static QString readFolder();
    static QString writeFolder();

private:
    static QString readableFile(const QString& path);
    static bool confined(const QString& path, const QString& folder);
};

}  // namespace VantorLib
