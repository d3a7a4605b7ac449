#include <QCoreApplication>
#include <QLockFile>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "SettingsStore.h"

namespace {

void say(const char* word)
{
    std::puts(word);
    std::fflush(stdout);
}

// Holds the lock of the store file, as a QSettings that writes it does,
// until its standard input ends.
int holdLock(const QString& fileName)
{
    QLockFile lock(fileName + QStringLiteral(".lock"));
    if (!lock.tryLock(0))
        return 1;
    say("holding");
    char byte = 0;
    while (std::fread(&byte, 1, 1, stdin) == 1) {
    }
    return 0;
}

// Writes the store file again and again, each time with a new value, until
// it is killed.
int writeForEver(const QString& fileName)
{
    VantorLib::SettingsStore store(fileName);
    store.setWriteDelay(std::chrono::hours(1));
    say("writing");
    for (unsigned long count = 0;; ++count) {
        store.setValue(QStringLiteral("count"), QString::number(count));
        store.flush();
    }
}

}  // namespace

// The other process of the settings store's tests, on the store file of its
// first argument: "hold" holds the file's lock and says "holding"; "write"
// writes the file in a loop and says "writing" once its store is made.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const QString fileName = QString::fromLocal8Bit(argv[1]);
    if (std::strcmp(argv[2], "hold") == 0)
        return holdLock(fileName);
    if (std::strcmp(argv[2], "write") == 0)
        return writeForEver(fileName);
    return 2;
}
