#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <map>

// The environment of a child program on a graphical session of exactly the
// given variables: DISPLAY, WAYLAND_DISPLAY, XDG_SESSION_TYPE and
// QT_QPA_PLATFORM are removed from environment unless given (so Qt chooses
// its platform), and XDG_RUNTIME_DIR is runtimeFolder, where a Wayland
// display's socket is looked for.
QProcessEnvironment withGraphicalSession(QProcessEnvironment environment, const QString& runtimeFolder,
                                         const std::map<QString, QString>& session);
