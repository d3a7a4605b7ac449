#pragma once
#include <QString>
#include <QStringList>

// The passwords and keys a test run uses, and a search for them in files.
class SecretScan {
public:
    static void remember(const QString& secret);
    static QStringList secrets();
    // "file: secret" for every file of files that holds a remembered secret.
    static QStringList findIn(const QStringList& files);
};
