#include "SettingsFileWatch.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace VantorLib {

namespace {

// A writer that renames a new copy over the file, writes it in place,
// removes it, or the folder itself going away.
const uint32_t kReported = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

bool SettingsFileWatch::FileState::operator==(const FileState& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

SettingsFileWatch::SettingsFileWatch(const QString& fileName)
    : _path(QFile::encodeName(fileName)),
      _folder(QFile::encodeName(QFileInfo(fileName).absolutePath())),
      _name(QFile::encodeName(QFileInfo(fileName).fileName()))
{
    _notifier = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

SettingsFileWatch::~SettingsFileWatch()
{
    if (_notifier >= 0)
        ::close(_notifier);
}

bool SettingsFileWatch::changed()
{
    if (_watch >= 0) {
        if (!readReports())
            return std::exchange(_first, false);
        // Something moved in the folder that stands for the file's (which
        // does not exist yet): look for the file's folder again.
        if (_watched != _folder)
            watchAgain();
        _first = false;
        return true;
    }
    // No watch: the file's state tells.
    const FileState state = fileState();
    const bool moved = _first || !(state == _state);
    _state = state;
    _first = false;
    return startWatching() || moved;
}

// The file's folder, or while it does not exist the nearest folder above it
// that does: its reports then tell when to look again.
bool SettingsFileWatch::startWatching()
{
    if (_notifier < 0 || _folder.isEmpty())
        return false;
    QByteArray folder = _folder;
    for (;;) {
        _watch = ::inotify_add_watch(_notifier, folder.constData(), kReported | IN_ONLYDIR);
        if (_watch >= 0) {
            _watched = folder;
            return true;
        }
        const int slash = folder.lastIndexOf('/');
        if ((errno != ENOENT && errno != ENOTDIR) || slash <= 0)
            return false;
        folder.truncate(slash);
    }
}

void SettingsFileWatch::watchAgain()
{
    ::inotify_rm_watch(_notifier, _watch);
    _watch = -1;
    startWatching();
}

// Reads every report waiting; true when one may concern the file (in the
// file's own folder, one that names it; in a folder above, any). A lost
// watch (the folder went) or lost reports count as a change.
bool SettingsFileWatch::readReports()
{
    bool concerned = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(_notifier, buffer, sizeof buffer);
        if (length <= 0) {
            if (length < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* report = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + report->len);
            if (report->mask & IN_Q_OVERFLOW) {
                concerned = true;
                continue;
            }
            if (report->wd != _watch)
                continue;
            if (report->mask & IN_IGNORED)
                _watch = -1;
            if ((report->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) || _watched != _folder ||
                (report->len > 0 && std::strcmp(report->name, _name.constData()) == 0))
                concerned = true;
        }
    }
    return concerned;
}

SettingsFileWatch::FileState SettingsFileWatch::fileState() const
{
    FileState state;
    struct stat info {};
    if (_path.isEmpty() || ::stat(_path.constData(), &info) != 0)
        return state;
    state.exists = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modified = info.st_mtim;
    state.changed = info.st_ctim;
    return state;
}

}  // namespace VantorLib
