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
    // backslashes are then escaped once more for the string value.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString AutostartEntry::contents(const QString& program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Corvane\n"
                          "Exec=")
        + execLine(program)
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
    return file.commit();
}

bool AutostartEntry::remove()
{
    const QString path = filePath();
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return true;
    return QFile::remove(path);
}

}  // namespace VantorLib
