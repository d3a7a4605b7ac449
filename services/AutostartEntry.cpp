/*
 * Writes and deletes the desktop autostart entry. contents assembles the entry text, with execLine
 * and stringValue escaping the program path for the Exec and TryExec keys, and install writes that
 * text to filePath.
 */
#include "AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "Common.h"

namespace VantorLib {

QString AutostartEntry::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + __applicationName + QStringLiteral(".desktop");
}

QString AutostartEntry::execLine(const QString& program)
{
    // Inside the quotes ", `, $ and \ are escaped with a backslash; the
    // whole is then escaped once more as a string value.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // In an Exec value, '%' starts a field code, so a literal '%' is doubled.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Example: the program /a b$ becomes "/a b\$" inside the quotes, then "/a b\\$" once the
    // string escaping doubles the backslash.
    return stringValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

QString AutostartEntry::stringValue(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    // Only a leading space needs escaping; spaces further in stay as they are.
    if (escaped.startsWith(QLatin1Char(' ')))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

QString AutostartEntry::contents(const QString& program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Corvane\n"
                          "Exec=")
        + execLine(program)
        + QStringLiteral("\nTryExec=") + stringValue(program)
        + QStringLiteral("\n"
                         "Icon=corvane\n"
                         "Terminal=false\n"
                         "X-GNOME-Autostart-enabled=true\n");
}

bool AutostartEntry::install(const QString& program)
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(contents(program).toUtf8());
    // QSaveFile writes to a temporary file and commit puts it in place, so a failed write or
    // commit leaves any earlier entry untouched.
    return file.commit();
}

bool AutostartEntry::remove()
{
    const QString path = filePath();
    const QFileInfo entry(path);
    // A dangling symlink does not exist but is still removed, and an entry that is not there
    // counts as removed.
    if (!entry.exists() && !entry.isSymLink())
        return true;
    return QFile::remove(path);
}

}  // namespace VantorLib
