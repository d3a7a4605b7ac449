#pragma once
#include <QString>

namespace VantorLib {

// A folder only its owner can enter (mode 0700).
class PrivateFolder {
public:
    // Creates the folder (its parents must exist) or accepts an existing one
    // when it is a real folder, not a link, owned by this user; narrows its
    // mode to 0700. False when the folder cannot be trusted.
    static bool ensure(const QString& path);
};

}  // namespace VantorLib
