/*
 * Creates one temporary folder on the first install() and points HOME, the XDG folders, TMPDIR and
 * the user-scope settings paths into sub-folders of it; child processes inherit the variables.
 * Later calls reuse the folder.
 */
#include "support/qt/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir>& folder()
{
    // Owns the folder: resetting the pointer, or its destruction at exit, deletes the folder and
    // its contents.
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

void pointAt(const char* variable, const QString& path)
{
    // The folder is made before the variable names it.
    QDir().mkpath(path);
    qputenv(variable, QFile::encodeName(path));
}

}  // namespace

QString TestHome::install()
{
    // A second install() keeps the first folder and returns its path.
    if (folder())
        return root();
    folder().reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/corvane-test-XXXXXX")));
    const QString base = root();
    pointAt("HOME", base + QStringLiteral("/home"));
    pointAt("XDG_CONFIG_HOME", base + QStringLiteral("/config"));
    pointAt("XDG_DATA_HOME", base + QStringLiteral("/data"));
    pointAt("XDG_CACHE_HOME", base + QStringLiteral("/cache"));
    pointAt("TMPDIR", base + QStringLiteral("/tmp"));
    // The runtime folder must be the user's alone (single instance).
    pointAt("XDG_RUNTIME_DIR", base + QStringLiteral("/runtime"));
    // Only the owner may read, write or enter the runtime folder.
    QFile::setPermissions(base + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The user-scope files of both settings formats go under the private config folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, base + QStringLiteral("/config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, base + QStringLiteral("/config"));
    return base;
}

void TestHome::remove()
{
    folder().reset();
}

QString TestHome::root()
{
    return folder() ? folder()->path() : QString();
}

QString TestHome::home()
{
    return root() + QStringLiteral("/home");
}

QStringList TestHome::logAndSettingsFiles()
{
    QStringList files;
    for (const QString& sub : {QStringLiteral("/home/kelvo/logs"), QStringLiteral("/config")}) {
        // Hidden files and sub-folders are included, so nothing beneath the two folders is missed
        // by the scan.
        QDirIterator it(root() + sub, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    return files;
}
