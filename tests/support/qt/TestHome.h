#pragma once
#include <QString>
#include <QStringList>

// A private home for Qt tests, so that they never touch the real home folder
// or settings: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, TMPDIR
// and XDG_RUNTIME_DIR (owner-only) point into one temporary folder (removed
// at exit), and so does the settings store; child processes inherit them. install() must run before the first QSettings use; a static
// initialiser of the test executable calls it before main().
class TestHome {
public:
    static QString install();
    // Removes the private home now: for a program that ends without its
    // static objects' destruction, which removes it otherwise.
    static void remove();
    static QString root();
    static QString home();
    // The files that must never hold a secret: the log files and the
    // settings store.
    static QStringList logAndSettingsFiles();
};
