/*
 * Creates or vets a private folder with POSIX calls: mkdir at mode 0700, then lstat checks, then
 * chmod when needed.
 */
#include "PrivateFolder.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace VantorLib {

bool PrivateFolder::ensure(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat does not follow links, so a link at path fails S_ISDIR.
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return false;
    return true;
}

}  // namespace VantorLib
