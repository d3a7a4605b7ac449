#pragma once
#include <QString>

namespace VantorLib {

// Paths on the computer that arrive from outside (a page, a request) and
// must stay inside one folder. They are compared as the system would open
// them: links followed and ".." taken back through what they really name.
class ConfinedPath {
public:
    // Whether path names a place strictly below folder. A path that does
    // not exist yet is resolved through its nearest existing folder; a link
    // that leads nowhere is never below anything (opening it for writing
    // would create its target wherever it points), and a folder that does
    // not exist holds nothing.
    static bool isBelow(const QString& folder, const QString& path);
    // Whether name, joined to a folder, stays inside it: not empty, not "."
    // or "..", and without a path separator or NUL.
    static bool isPlainName(const QString& name);
    // Whether one of path's steps, split at "/" or "\", is "..".
    static bool climbsUp(const QString& path);

private:
    // path with every existing part resolved; empty when it cannot be.
    static QString resolved(const QString& path);
};

}  // namespace VantorLib
