#pragma once
#include <QString>
#include <QStringList>

// The passwords and keys a test run uses, and a search for them in files.
class SecretScan {
public:
    static void remember(const QString& secret);
    // A login: its secret, and the Base64 of "name:secret" that a Basic
    // Authorization header carries (an empty secret is no login).
    static void rememberLogin(const QString& name, const QString& secret);
    static QStringList secrets();
    // "file: secret" for every file of files that holds a remembered secret.
    static QStringList findIn(const QStringList& files);
};
