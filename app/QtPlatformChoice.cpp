/*
 * Reads the same inputs Qt uses to pick its platform, before Qt's application object exists.
 * optionValue scans argv, platformList falls back from the argument to QT_QPA_PLATFORM to the
 * session type, and platforms splits that list at ';' into lower-case names. pluginFolders gathers
 * folders from the environment and from Qt's installation, for hasWaylandPlugin to search. All
 * methods are static and keep no state, so each call rereads argv and the environment.
 */
#include "QtPlatformChoice.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

std::string platformName(const std::string& entry)
{
    // Without a colon, find returns npos and substr keeps the whole entry.
    std::string name = entry.substr(0, entry.find(':'));
    // The byte goes through unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

std::string platformsFolder(const QString& pluginFolder)
{
    return QDir::cleanPath(pluginFolder + QStringLiteral("/platforms")).toStdString();
}

}  // namespace

std::vector<std::string> QtPlatformChoice::platforms(int argc, char** argv)
{
    std::vector<std::string> names;
    std::istringstream list(platformList(argc, argv));
    // Empty segments are kept: "xcb;" yields only "xcb", but ";xcb" yields "" and then "xcb".
    for (std::string entry; std::getline(list, entry, ';');)
        names.push_back(platformName(entry));
    return names;
}

std::string QtPlatformChoice::namedBy(int argc, char** argv)
{
    if (!optionValue(argc, argv, "platform").empty())
        return "-platform";
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? std::string() : "QT_QPA_PLATFORM";
}

std::vector<std::string> QtPlatformChoice::pluginFolders()
{
    std::vector<std::string> folders;
    const std::string chosen = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH").toStdString();
    if (!chosen.empty())
        folders.push_back(chosen);
    const QString pluginPath = QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH"));
    for (const QString& folder : pluginPath.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders.push_back(platformsFolder(folder));
    // Qt's own plugin folder always comes last, after the folders the environment names.
    folders.push_back(platformsFolder(QLibraryInfo::location(QLibraryInfo::PluginsPath)));
    return folders;
}

bool QtPlatformChoice::isWayland(const std::string& platform)
{
    // This is a prefix test, so "wayland-egl" counts too; names from platforms are already lower
    // case.
    return platform.compare(0, 7, "wayland") == 0;
}

bool QtPlatformChoice::hasWaylandPlugin(const std::vector<std::string>& folders)
{
    return std::any_of(folders.begin(), folders.end(), [](const std::string& folder) {
        const QDir platforms(QString::fromStdString(folder));
        return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
    });
}

std::string QtPlatformChoice::displayArgument(int argc, char** argv)
{
    return optionValue(argc, argv, "display");
}

std::string QtPlatformChoice::optionValue(int argc, char** argv, const std::string& option)
{
    std::string value;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // ++i consumes the value so it is not read as an option itself; a trailing option without
        // a value leaves any earlier value in place.
        if ((argument == "-" + option || argument == "--" + option) && ++i < argc)
            value = argv[i];
    }
    return value;
}

// As this Qt composes it; its default platform, "xcb", stays last.
std::string QtPlatformChoice::platformList(int argc, char** argv)
{
    const std::string argument = optionValue(argc, argv, "platform");
    if (!argument.empty())
        return argument;
    const std::string chosen = qgetenv("QT_QPA_PLATFORM").toStdString();
    if (!chosen.empty())
        return chosen;
    // Only the exact, lower-case session type "wayland" puts Wayland ahead of xcb.
    return qgetenv("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
}
