#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "DisplayCheck.h"

namespace {

// An X display number that no server uses.
const char* const kUnreachable = ":65123";
const std::vector<const char*> kSessionVariables{"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                                                 "QT_QPA_PLATFORM"};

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

struct DisplayCase {
    const char* name;
    std::map<std::string, std::string> session;
    std::vector<std::string> arguments;
    const char* problem;  // the start of the line; nullptr when none
};

}  // namespace

// Corvane refuses to start only where Qt would open an X11 display it cannot
// reach; another platform, or a choice Qt may make for Wayland, is Qt's.
TEST(DisplayCheck, refuses_only_an_x11_display_that_cannot_be_reached)
{
    const std::string unreachable = std::string("Corvane needs a graphical session: the display ") + kUnreachable
        + " (DISPLAY) cannot be reached";
    const std::vector<DisplayCase> cases{
        {"no session at all", {}, {}, "Corvane needs a graphical session (DISPLAY is not set)"},
        {"X11, Qt's own choice", {{"DISPLAY", kUnreachable}}, {}, unreachable.c_str()},
        {"X11 named", {{"DISPLAY", kUnreachable}, {"QT_QPA_PLATFORM", "xcb"}}, {}, unreachable.c_str()},
        {"offscreen", {{"DISPLAY", kUnreachable}, {"QT_QPA_PLATFORM", "offscreen"}}, {}, nullptr},
        {"a Wayland display", {{"DISPLAY", kUnreachable}, {"WAYLAND_DISPLAY", "wayland-0"}}, {}, nullptr},
        {"a Wayland session", {{"DISPLAY", kUnreachable}, {"XDG_SESSION_TYPE", "wayland"}}, {}, nullptr},
        {"platform argument", {{"DISPLAY", kUnreachable}}, {"-platform", "offscreen"}, nullptr},
        {"display argument", {{"DISPLAY", kUnreachable}}, {"--display", ":0"}, nullptr},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionEnvironment environment(c.session);
        std::vector<std::string> arguments{"Corvane"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(&argument[0]);
        const std::string problem = DisplayCheck(int(argv.size()), argv.data()).problem();
        if (c.problem)
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        else
            EXPECT_EQ(problem, "");
    }
}
