#pragma once
#include <QHash>
#include <QSettings>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace VantorLib {

// The user's settings store (QSettings in its native form), written in the
// background. A value set here is answered by value() at once, in every
// thread, and reaches the file writeDelay() later together with every value
// set in the meantime. Writing the file forces it to disk, which can take a
// long time on a busy disk; the threads that set values (the GUI thread among
// them) never wait for it.
//
// The file is never written through a QSettings object of the store file
// itself: the values pending there would be written and forced to disk by
// whichever thread next opened the store. SettingsFileWriter writes it whole
// through a temporary copy; the copies that a crash left behind are removed
// when a store of the file is made.
//
// Threads: every member may be called from any thread. value() and
// setValue() hold _mutex only for the pending values and never wait for the
// disk. The store's own thread and flush() write the file one at a time
// (_fileMutex). Shut-down: the application calls flushAtExit() before it
// closes its log; the process's store also writes what is pending when the
// QCoreApplication goes (a post routine), and every store does in its
// destructor. A crash loses what was set in the last writeDelay() and the
// write after it.
class SettingsStore {
public:
    // The process's store: the user's native settings store, read with its
    // fall-backs. Make sure of the application names before the first call.
    static SettingsStore& instance();

    // A store of the settings file fileName (native format); empty: the
    // user's native settings store.
    explicit SettingsStore(const QString& fileName = QString());
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The value set last in this process when it is not written yet, else the
    // store's (the file read afresh when it has changed on disk).
    QString value(const QString& key) const;
    // False when the store holds that value already: nothing is written.
    bool setValue(const QString& key, const QString& value);
    // Writes the pending values now, on the calling thread. False when they
    // could not be written: they stay pending and are tried again later.
    bool flush();
    // The process's last write: flush(), and when it fails one log line
    // (however often writes failed before) names the values that are lost
    // and why. Later failures are not logged again.
    bool flushAtExit();

    void setWriteDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds writeDelay() const;
    // How long a write waits for another process's lock of the file.
    void setLockWait(std::chrono::milliseconds wait);
    QString fileName() const;

private:
    using Clock = std::chrono::steady_clock;
    using Values = QHash<QString, QString>;

    std::unique_ptr<QSettings> open() const;
    void run();
    void scheduleWrite(std::chrono::milliseconds after);
    Values pending() const;
    void forgetWritten(const Values& written);
    bool write(const Values& values, QString& failure);
    void reportFailure(const QString& failure);

    const QString _fileName;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    Values _pending;
    bool _writeDue = false;
    Clock::time_point _writeAt;
    std::chrono::milliseconds _writeDelay;
    bool _stopping = false;
    std::mutex _fileMutex;
    bool _failing = false;                // guarded by _fileMutex
    std::chrono::milliseconds _lockWait;  // guarded by _fileMutex
    std::thread _writer;
};

}  // namespace VantorLib
