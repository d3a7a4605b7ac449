#include "SettingsStore.h"

#include <QCoreApplication>
#include <QStringList>

#include "Logger.h"
#include "SettingsFileWriter.h"

namespace VantorLib {

namespace {

// Long enough to gather the values a page or a sync step sets in one go,
// short enough that a crash loses only the last moments.
const std::chrono::milliseconds kWriteDelay(500);
const std::chrono::milliseconds kRetryDelay(5000);
// Another writer of the store (a QSettings in another process) holds the
// lock only while it writes the file.
const std::chrono::milliseconds kLockWait(10000);

void flushAtShutdown()
{
    SettingsStore::instance().flush();
}

}  // namespace

SettingsStore& SettingsStore::instance()
{
    static SettingsStore store;
    return store;
}

SettingsStore::SettingsStore(const QString& fileName)
    : _fileName(fileName), _writeDelay(kWriteDelay), _lockWait(kLockWait)
{
    // Opening a store first makes QSettings' own process-wide caches, which
    // then outlive this object: its destructor may still need them.
    open();
    SettingsFileWriter(this->fileName(), kLockWait).removeLeftovers();
    if (fileName.isEmpty())
        qAddPostRoutine(flushAtShutdown);
    _writer = std::thread(&SettingsStore::run, this);
}

SettingsStore::~SettingsStore()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _writer.join();
    flush();
}

std::unique_ptr<QSettings> SettingsStore::open() const
{
    if (_fileName.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(_fileName, QSettings::NativeFormat);
}

QString SettingsStore::fileName() const
{
    return open()->fileName();
}

QString SettingsStore::value(const QString& key) const
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto pendingValue = _pending.constFind(key);
        if (pendingValue != _pending.cend())
            return *pendingValue;
    }
    // A value leaves _pending only once the file holds it.
    return open()->value(key).toString();
}

// A value the store already holds is not written again (the application
// sets its version, proxy and language at every start).
bool SettingsStore::setValue(const QString& key, const QString& value)
{
    bool pending = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto pendingValue = _pending.constFind(key);
        if (pendingValue != _pending.cend() && *pendingValue == value)
            return false;
        pending = pendingValue != _pending.cend();
    }
    const QString stored = pending ? QString() : open()->value(key).toString();
    std::lock_guard<std::mutex> lock(_mutex);
    if (!pending && !_pending.contains(key) && stored == value)
        return false;
    _pending.insert(key, value);
    scheduleWrite(_writeDelay);
    return true;
}

void SettingsStore::setWriteDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _writeDelay = delay;
}

std::chrono::milliseconds SettingsStore::writeDelay() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _writeDelay;
}

void SettingsStore::setLockWait(std::chrono::milliseconds wait)
{
    std::lock_guard<std::mutex> writing(_fileMutex);
    _lockWait = wait;
}

// Call with _mutex held. A write already due stays at its time, so that a
// long run of values is still written every delay.
void SettingsStore::scheduleWrite(std::chrono::milliseconds after)
{
    if (_writeDue)
        return;
    _writeDue = true;
    _writeAt = Clock::now() + after;
    _wake.notify_all();
}

void SettingsStore::run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_stopping) {
        if (!_writeDue) {
            _wake.wait(lock);
            continue;
        }
        if (_wake.wait_until(lock, _writeAt) == std::cv_status::no_timeout)
            continue;
        _writeDue = false;
        lock.unlock();
        const bool written = flush();
        lock.lock();
        if (!written)
            scheduleWrite(kRetryDelay);
    }
}

bool SettingsStore::flush()
{
    std::lock_guard<std::mutex> writing(_fileMutex);
    QString failure;
    if (write(pending(), failure))
        return true;
    reportFailure(failure);
    return false;
}

bool SettingsStore::flushAtExit()
{
    std::lock_guard<std::mutex> writing(_fileMutex);
    const Values values = pending();
    QString failure;
    if (write(values, failure))
        return true;
    QStringList keys = values.keys();
    keys.sort();
    _failing = true;
    Logger::write(QStringLiteral("Could not save the settings to %1 at exit: %2; the values of %3 are lost")
                      .arg(fileName(), failure, keys.join(QStringLiteral(", "))));
    return false;
}

// Call with _fileMutex held.
bool SettingsStore::write(const Values& values, QString& failure)
{
    if (values.isEmpty())
        return true;
    if (!SettingsFileWriter(fileName(), _lockWait).write(values, failure))
        return false;
    _failing = false;
    forgetWritten(values);
    return true;
}

SettingsStore::Values SettingsStore::pending() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _pending;
}

// A key set again while the file was written stays pending with its newer value.
void SettingsStore::forgetWritten(const Values& written)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const auto pendingValue = _pending.find(it.key());
        if (pendingValue != _pending.end() && *pendingValue == it.value())
            _pending.erase(pendingValue);
    }
}

void SettingsStore::reportFailure(const QString& failure)
{
    if (_failing)
        return;
    _failing = true;
    Logger::write(QStringLiteral("Could not save the settings to %1: %2; the values set stay in use and are "
                                 "saved again later")
                      .arg(fileName(), failure));
}

}  // namespace VantorLib
