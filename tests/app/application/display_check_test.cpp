#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DisplayCheck.h"
#include "QtPlatformChoice.h"
#include "support/qt/OwnXServer.h"
#include "support/test_paths.hpp"
#include "support/unix_socket_file.hpp"

namespace {

using Outcome = DisplayCheck::Outcome;

// An X display number that no server uses.
const char* const kUnreachable = ":65123";
const std::vector<const char*> kSessionVariables{
    "DISPLAY",         "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP",
    "XDG_RUNTIME_DIR", "QT_PLUGIN_PATH",  "QT_QPA_PLATFORM_PLUGIN_PATH"};

// Sets the graphical session's variables to exactly the given ones for the
// scope, and puts the previous values back afterwards.
class SessionEnvironment {
public:
    explicit SessionEnvironment(const std::map<std::string, std::string>& session)
    {
        for (const char* name : kSessionVariables) {
            if (const char* value = std::getenv(name))
                _previous[name] = value;
            ::unsetenv(name);
        }
        for (const auto& variable : session)
            ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
    }
    ~SessionEnvironment()
    {
        for (const char* name : kSessionVariables)
            ::unsetenv(name);
        for (const auto& variable : _previous)
            ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
    }

private:
    std::map<std::string, std::string> _previous;
};

std::string verdictOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::XDisplayReached:
        return "X display";
    case Outcome::LeftToQt:
        return "left to Qt";
    case Outcome::NoDisplay:
        return "no display";
    case Outcome::NoXDisplay:
        return "no X display";
    case Outcome::XDisplayUnreachable:
        return "X display unreachable";
    case Outcome::XScreenMissing:
        return "X screen missing";
    case Outcome::PlatformUnavailable:
        return "platform unavailable";
    }
    return "?";
}

// The start of Corvane's line for a verdict: none where it finds its display.
// A missing screen is named as the display's name writes it, and the name
// as where it came from.
std::string lineStartOf(const std::string& verdict, const std::string& display, const std::string& namedBy)
{
    const std::string screen = display.substr(display.find('.', display.rfind(':')) + 1);
    const std::map<std::string, std::string> starts{
        {"no display", "Corvane needs a graphical session (DISPLAY is not set)"},
        {"no X display", "Corvane needs an X display (DISPLAY is not set; on a Wayland desktop, Xwayland gives one)"},
        {"X display unreachable", "Corvane needs a graphical session: the display " + display + " (DISPLAY) cannot be "
                                  "reached (no X server answers there, or it refused the connection)"},
        {"X screen missing", "Corvane needs a graphical session: the X server of the display " + display + " ("
                                 + namedBy + ") has no screen " + screen},
        {"platform unavailable", "Corvane cannot use Qt's Wayland platform, which QT_QPA_PLATFORM="},
    };
    const auto start = starts.find(verdict);
    return start == starts.end() ? std::string() : start->second;
}

// Corvane's command line: its name, then the arguments.
class CommandLine {
public:
    explicit CommandLine(const std::vector<std::string>& arguments) : _copies{"Corvane"}
    {
        _copies.insert(_copies.end(), arguments.begin(), arguments.end());
        for (std::string& argument : _copies)
            _argv.push_back(&argument[0]);
    }
    int argc() const { return int(_argv.size()); }
    char** argv() { return _argv.data(); }

private:
    std::vector<std::string> _copies;
    std::vector<char*> _argv;
};

// The check's verdict; its line must be the verdict's.
std::string checked(const std::vector<std::string>& arguments, const std::vector<std::string>& pluginFolders)
{
    CommandLine commandLine(arguments);
    const DisplayCheck check(commandLine.argc(), commandLine.argv(), pluginFolders);
    const std::string verdict = verdictOf(check.outcome());
    const std::string argument = QtPlatformChoice::displayArgument(commandLine.argc(), commandLine.argv());
    const std::string display = !argument.empty() ? argument : std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string lineStart = lineStartOf(verdict, display, argument.empty() ? "DISPLAY" : "-display");
    EXPECT_EQ(check.problem().substr(0, lineStart.size()), lineStart) << check.problem();
    EXPECT_EQ(check.problem().empty(), lineStart.empty()) << check.problem();
    return verdict;
}

// The sessions of the shared table: an X display of the test's own, a
// runtime folder with a live and a gone Wayland socket, and platform plugin
// folders with and without a Wayland plugin.
class TableSessions {
public:
    TableSessions()
        : _live(runtimeFolder() + "/wayland-0"), _gone(runtimeFolder() + "/wayland-gone")
    {
        _gone.stop_listening();
        QDir(_folder.path()).mkpath(QStringLiteral("with"));
        QDir(_folder.path()).mkpath(QStringLiteral("without"));
        QFile plugin(_folder.filePath(QStringLiteral("with/libqwayland-generic.so")));
        plugin.open(QIODevice::WriteOnly);
    }

    bool ready() const { return _folder.isValid() && _live.listening() && !_x.display().isEmpty(); }

    std::vector<std::string> pluginFolders(bool wayland) const
    {
        return {_folder.filePath(wayland ? QStringLiteral("with") : QStringLiteral("without")).toStdString()};
    }

    std::map<std::string, std::string> session(const QJsonObject& variables) const
    {
        std::map<std::string, std::string> session{{"XDG_RUNTIME_DIR", runtimeFolder()}};
        for (auto variable = variables.begin(); variable != variables.end(); ++variable) {
            if (variable.value().isNull())
                session.erase(variable.key().toStdString());
            else
                session[variable.key().toStdString()] = placed(variable.value().toString());
        }
        return session;
    }

private:
    std::string runtimeFolder() const { return _folder.path().toStdString(); }

    std::string placed(const QString& value) const
    {
        const std::map<QString, std::string> places{
            {"<answering>", _x.display().toStdString()}, {"<unreachable>", kUnreachable},
            {"<live socket>", "wayland-0"},              {"<gone socket>", "wayland-gone"},
            {"<no socket>", "wayland-none"},             {"<live socket path>", runtimeFolder() + "/wayland-0"},
            {"<missing screen>", _x.display().toStdString() + ".1"},
        };
        const auto place = places.find(value);
        if (place != places.end())
            return place->second;
        return QString(value)
            .replace(QStringLiteral("<answering number>"), _x.display().mid(1))
            .replace(QStringLiteral("<answering>"), _x.display())
            .toStdString();
    }

    QTemporaryDir _folder;
    unix_socket_file _live;
    unix_socket_file _gone;
    OwnXServer _x;
};

QJsonArray tableCases()
{
    QFile table(QString::fromStdString(test_paths::source_dir() + "/tests/support/display_cases.json"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(table.readAll()).object().value(QStringLiteral("cases")).toArray();
}

}  // namespace

// Corvane's check follows the platform Qt would end on: X11, where it needs
// a display that answers, unless Qt would take another platform. The same
// table holds `make run`'s check (tests/package/make_run_test.py).
TEST(DisplayCheck, judges_the_shared_table_of_sessions)
{
    TableSessions sessions;
    ASSERT_TRUE(sessions.ready()) << "the X server or the socket of the test did not start";
    const QJsonArray cases = tableCases();
    ASSERT_FALSE(cases.isEmpty());
    for (const QJsonValue& value : cases) {
        const QJsonObject c = value.toObject();
        SCOPED_TRACE(c.value("name").toString().toStdString());
        const SessionEnvironment environment(sessions.session(c.value("session").toObject()));
        EXPECT_EQ(checked({}, sessions.pluginFolders(c.value("wayland plugin").toBool())),
                  c.value("verdict").toString().toStdString());
    }
}

// Qt takes the platform from "-platform" before the environment, and the X
// display from "-display": that one is left to Qt, but for a screen that Qt's
// X11 platform would read as another, where Qt gets to that platform.
TEST(DisplayCheck, follows_the_platform_and_display_of_the_command_line)
{
    const struct {
        const char* name;
        const char* environmentPlatform;
        std::vector<std::string> arguments;
        const char* verdict;
    } cases[] = {
        {"platform argument", "", {"-platform", "offscreen"}, "left to Qt"},
        {"X11 by argument", "offscreen", {"--platform", "xcb"}, "X display unreachable"},
        {"the last platform argument counts", "", {"-platform", "xcb", "-platform", "offscreen"}, "left to Qt"},
        {"a platform theme is no platform", "", {"-platformtheme", "offscreen"}, "X display unreachable"},
        {"display argument", "", {"--display", ":0"}, "left to Qt"},
        {"a display argument's screen read as negative", "", {"-display", ":0.-1"}, "X screen missing"},
        {"a display argument's screen read as another", "", {"--display", ": +0.4294967297"}, "X screen missing"},
        {"a display argument's bad screen where X11 comes after another platform",
         "offscreen;xcb",
         {"-display", ":0.-1"},
         "left to Qt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionEnvironment environment({{"DISPLAY", kUnreachable}, {"QT_QPA_PLATFORM", c.environmentPlatform}});
        EXPECT_EQ(checked(c.arguments, {}), c.verdict);
    }
}

// What the demo goes by: the platform Qt would take, and the line of the
// first that it would try before and find unusable. Qt's verdict on a
// platform that the check does not know is Qt's: it counts as taken. Where
// "-platform" names Wayland alone, the line says what to do with that.
TEST(DisplayCheck, names_the_platform_qt_would_take_and_the_first_it_passes_over)
{
    const std::string unreachableStart = "Corvane needs a graphical session: the display " + std::string(kUnreachable);
    const struct {
        std::map<std::string, std::string> session;
        std::vector<std::string> arguments;
        const char* taken;
        std::string passedOverStart;
        std::string problemStart;
    } cases[] = {
        {{{"DISPLAY", kUnreachable}, {"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, "offscreen", unreachableStart, ""},
        {{{"QT_QPA_PLATFORM", "Offscreen"}}, {}, "offscreen", "", ""},
        {{{"QT_QPA_PLATFORM", "corvane-none;offscreen"}}, {}, "corvane-none", "", ""},
        {{{"QT_QPA_PLATFORM", "wayland;minimal"}},
         {},
         "minimal",
         "Corvane cannot use Qt's Wayland platform, which QT_QPA_PLATFORM=wayland;minimal names (Qt's Wayland "
         "platform plugin is not installed): unset QT_QPA_PLATFORM, or install the plugin (qtwayland5)",
         ""},
        {{{"QT_QPA_PLATFORM", "offscreen"}},
         {"-platform", "wayland"},
         "",
         "Corvane cannot use Qt's Wayland platform, which -platform wayland names (Qt's Wayland platform plugin is "
         "not installed): leave out -platform, or install the plugin (qtwayland5)",
         "Corvane cannot use Qt's Wayland platform, which -platform wayland names"},
        {{{"DISPLAY", kUnreachable}}, {}, "", unreachableStart, unreachableStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.session) + testing::PrintToString(c.arguments));
        const SessionEnvironment environment(c.session);
        CommandLine commandLine(c.arguments);
        const DisplayCheck check(commandLine.argc(), commandLine.argv(), {});
        EXPECT_EQ(check.platformTaken(), c.taken);
        EXPECT_EQ(check.passedOver().substr(0, c.passedOverStart.size()), c.passedOverStart) << check.passedOver();
        EXPECT_EQ(check.passedOver().empty(), c.passedOverStart.empty()) << check.passedOver();
        EXPECT_EQ(check.problem().substr(0, c.problemStart.size()), c.problemStart) << check.problem();
        EXPECT_EQ(check.problem().empty(), c.problemStart.empty()) << check.problem();
    }
}

// Qt would abort where no platform sets itself up: the line that Corvane
// shows then names the platforms Qt tried, as QT_QPA_PLATFORM lists them.
TEST(DisplayCheck, names_the_platforms_qt_tries_in_its_order)
{
    const struct {
        std::map<std::string, std::string> session;
        std::vector<std::string> arguments;
        const char* platforms;
    } cases[] = {
        {{}, {}, "xcb"},
        {{{"XDG_SESSION_TYPE", "wayland"}}, {}, "wayland;xcb"},
        {{{"XDG_SESSION_TYPE", "x11"}}, {}, "xcb"},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"QT_QPA_PLATFORM", "Corvane-None:x=1;offscreen"}},
         {},
         "corvane-none;offscreen"},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "minimal"}, "minimal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.session));
        const SessionEnvironment environment(c.session);
        CommandLine commandLine(c.arguments);
        EXPECT_EQ(DisplayCheck(commandLine.argc(), commandLine.argv(), {}).platforms(), c.platforms);
    }
}

// The X display that Qt's X11 platform opens instead of DISPLAY's, which
// the desktop's tray is asked about: Qt takes "-display" with one dash or
// two and a value after it; the last one counts.
TEST(QtPlatformChoice, takes_the_x_display_from_the_command_line_as_qt_does)
{
    const struct {
        std::vector<std::string> arguments;
        const char* display;
    } cases[] = {
        {{}, ""},
        {{"-display", ":3"}, ":3"},
        {{"--display", ":3.1", "-platform", "xcb", "-display", ":4"}, ":4"},
        {{"-platform", "xcb", "-display"}, ""},
        {{"-displays", ":3"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        CommandLine commandLine(c.arguments);
        EXPECT_EQ(QtPlatformChoice::displayArgument(commandLine.argc(), commandLine.argv()), c.display);
    }
}

// Where Qt looks for platform plugins, as the check does unless it is told
// the folders (tests/package/make_run_test.py holds `make run`'s check to
// the same).
TEST(QtPlatformChoice, looks_for_platform_plugins_where_qt_does)
{
    const std::string own = QLibraryInfo::location(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
    {
        const SessionEnvironment environment({});
        EXPECT_EQ(QtPlatformChoice::pluginFolders(), std::vector<std::string>{own});
    }
    const SessionEnvironment environment({{"QT_QPA_PLATFORM_PLUGIN_PATH", "/a"}, {"QT_PLUGIN_PATH", "/b::/c/"}});
    EXPECT_EQ(QtPlatformChoice::pluginFolders(), (std::vector<std::string>{"/a", "/b/platforms", "/c/platforms", own}));
}
