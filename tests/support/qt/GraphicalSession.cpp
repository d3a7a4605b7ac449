/*
 * Builds a child's environment for a chosen session by clearing the inherited display variables
 * and then laying the given ones over them.
 */
#include "support/qt/GraphicalSession.h"

QProcessEnvironment withGraphicalSession(QProcessEnvironment environment, const QString& runtimeFolder,
                                         const std::map<QString, QString>& session)
{
    // Removing comes before inserting, so session can put back any of these four.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    for (const auto& variable : session)
        environment.insert(variable.first, variable.second);
    return environment;
}
