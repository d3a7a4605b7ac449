#pragma once
#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <ctime>

namespace VantorLib {

// Tells whether a file may have changed, without looking at the file each
// time: the system reports changes in its folder (inotify), and changed()
// reads those reports without waiting. While the folder does not exist, the
// nearest folder above it is watched instead, and any change there counts.
// Where the system refuses a watch, changed() looks at the file's identity,
// size and times. Not thread-safe.
class SettingsFileWatch {
public:
    explicit SettingsFileWatch(const QString& fileName);
    ~SettingsFileWatch();
    SettingsFileWatch(const SettingsFileWatch&) = delete;
    SettingsFileWatch& operator=(const SettingsFileWatch&) = delete;

    // True at the first call and whenever the file may have changed since
    // the call before.
    bool changed();

private:
    struct FileState {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileState& other) const;
    };

    bool startWatching();
    void watchAgain();
    bool readReports();
    FileState fileState() const;

    QByteArray _path;
    QByteArray _folder;
    QByteArray _name;
    QByteArray _watched;
    int _notifier = -1;
    int _watch = -1;
    bool _first = true;
    FileState _state;
};

}  // namespace VantorLib
