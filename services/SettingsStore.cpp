#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Logger.h"

namespace VantorLib {

namespace {

// Long enough to gather the values a page or a sync step sets in one go,
// short enough that a crash loses only the last moments.
const std::chrono::milliseconds kWriteDelay(500);
const std::chrono::milliseconds kRetryDelay(5000);
// Another writer of the store (a QSettings in another process) holds the
// lock only while it writes the file.
const int kLockWaitMs = 10000;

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
    : _fileName(fileName), _writeDelay(kWriteDelay)
{
    // Opening a store first makes QSettings' own process-wide caches, which
    // then outlive this object: its destructor may still need them.
    open();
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

void SettingsStore::setValue(const QString& key, const QString& value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _pending.insert(key, value);
    scheduleWrite(_writeDelay);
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
    const Values values = pending();
    if (values.isEmpty())
        return true;
    QString failure;
    if (!writeFile(values, failure)) {
        reportFailure(failure);
        return false;
    }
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

bool SettingsStore::writeFile(const Values& values, QString& failure) const
{
    const QString target = fileName();
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        failure = QStringLiteral("its folder could not be made");
        return false;
    }
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        failure = QStringLiteral("its lock file %1.lock stayed taken").arg(target);
        return false;
    }
    // Owner-only from the start: the store holds choices such as the proxy password.
    QTemporaryFile next(target + QStringLiteral(".XXXXXX"));
    if (!next.open()) {
        failure = QStringLiteral("no temporary file beside it (%1)").arg(next.errorString());
        return false;
    }
    next.close();
    if (!copyWithValues(target, next.fileName(), values, failure))
        return false;
    if (std::rename(QFile::encodeName(next.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        failure = QStringLiteral("the new file could not replace it (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    next.setAutoRemove(false);
    return true;
}

// The copy is forced to disk by QSettings (it saves through QSaveFile).
bool SettingsStore::copyWithValues(const QString& from, const QString& to, const Values& values,
                                   QString& failure) const
{
    QSettings current(from, QSettings::NativeFormat);
    if (current.status() != QSettings::NoError) {
        failure = QStringLiteral("it could not be read");
        return false;
    }
    QSettings copy(to, QSettings::NativeFormat);
    for (const QString& key : current.allKeys())
        copy.setValue(key, current.value(key));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        copy.setValue(it.key(), it.value());
    copy.sync();
    if (copy.status() != QSettings::NoError) {
        failure = QStringLiteral("the new file could not be written");
        return false;
    }
    return true;
}

}  // namespace VantorLib
