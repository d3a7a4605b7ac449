#include "Logger.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSysInfo>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>

#include "Common.h"
#include "LogClock.h"
#include "SecretMask.h"

namespace VantorLib {

namespace {

const int kKeepDays = 20;
const QString kRule = QString(82, QLatin1Char('='));
const QString kStampFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");
const QString kLogFilePattern = QStringLiteral("cv_????????.log");
const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
// Longer lines are cut: a reader can still page through the log.
const int kLongestLine = 64 * 1024;

// Guards making, ending and starting again the one log.
std::mutex& instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString logFileName(const QDateTime& now)
{
    return QStringLiteral("cv_") + now.date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

// Characters that could break a line, steer a terminal or make a line read
// otherwise than it holds: the C0 and C1 controls, DEL, the Unicode line and
// paragraph separators, the format characters (bidirectional overrides,
// zero-width characters, byte order mark, ...) and halves of surrogate pairs.
bool hidesItself(uint code)
{
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029)
        return true;
    const QChar::Category category = QChar::category(code);
    return category == QChar::Other_Format || category == QChar::Other_Surrogate;
}

QString escapedCharacter(uint code)
{
    switch (code) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        return QStringLiteral("\\x%1").arg(code, code > 0xFF ? 4 : 2, 16, QLatin1Char('0'));
    }
}

// Texts from devices and pages reach the log unchanged; escaping here keeps
// every line of the file one line that shows what it holds. Walks code
// points, so that a format character beyond the first plane is found too.
QString escapedLine(const QString& line)
{
    const auto plain = [](QChar c) { return !c.isSurrogate() && !hidesItself(c.unicode()); };
    if (std::all_of(line.begin(), line.end(), plain))
        return line;
    const QVector<uint> codes = line.toUcs4();
    QString escaped;
    escaped.reserve(line.size() + 16);
    for (const uint code : codes)
        escaped += hidesItself(code) ? escapedCharacter(code) : QString::fromUcs4(&code, 1);
    return escaped;
}

}  // namespace

void _LOG_PREFIX(QString& text)
{
    text += QLatin1Char('[') + Logger::clock().now().time().toString(QStringLiteral("HH:mm:ss.zzz"))
        + QStringLiteral("] [") + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("] ");
}

QAtomicPointer<Logger> Logger::_instance;
bool Logger::_ended = false;
const LogClock* Logger::_clock = nullptr;

void Logger::setClock(const LogClock* clock)
{
    _clock = clock;
}

const LogClock& Logger::clock()
{
    return _clock ? *_clock : LogClock::system();
}

Logger* Logger::instance()
{
    if (Logger* log = _instance.loadAcquire())
        return log;
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!_instance.loadAcquire() && !_ended)
        _instance.storeRelease(new (std::nothrow) Logger);
    return _instance.loadAcquire();
}

// Ends the log even when none was made yet: a line that comes later must
// not start one that no footer would close.
void Logger::drop()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    _ended = true;
    Logger* log = _instance.fetchAndStoreAcquire(nullptr);
    if (!log)
        return;
    qDebug() << "Deleting logger";
    delete log;
}

// The closed log stays reachable until the process ends (a leak check at
// the end does not count it).
void Logger::close()
{
    static std::atomic<Logger*> closed{nullptr};
    Logger* log = nullptr;
    {
        std::lock_guard<std::mutex> lock(instanceMutex());
        _ended = true;
        log = _instance.fetchAndStoreAcquire(nullptr);
    }
    if (!log)
        return;
    closed = log;
    std::lock_guard<std::mutex> lock(log->_mutex);
    log->_closed = true;
    log->closeFile();
}

void Logger::startAgain()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    _ended = false;
}

Logger::Logger()
{
    qDebug() << "Creating logger";
    _folderPrefix = Common::getLogPath() + QLatin1Char('/');
    const QDateTime now = clock().now();
    if (!openFile(now))
        return;
    writeHeader(now);
    deleteOldFiles();
    restrictOldFiles();
}

Logger::~Logger()
{
    closeFile();
}

void Logger::closeFile()
{
    if (!_file.isOpen())
        return;
    writeFooter();
    _file.close();
}

bool Logger::openFile(const QDateTime& now)
{
    _fileDate = now;
    _file.setFileName(_folderPrefix + logFileName(now));
    if (_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        _file.setPermissions(kOwnerOnly);
        return true;
    }
    qDebug() << "Logger file open failed!";
    return false;
}

void Logger::writeRaw(const QString& line)
{
    QTextStream out(&_file);
    out << escapedLine(line) << '\n';
    out.flush();
    _file.flush();
}

void Logger::writeHeader(const QDateTime& now)
{
    writeRaw(QString());
    writeRaw(kRule);
    writeRaw(QStringLiteral("Application started at: ") + now.toString(kStampFormat));
    writeRaw(QStringLiteral("Qt version: ") + QStringLiteral(QT_VERSION_STR));
    writeRaw(QStringLiteral("OS version: ") + QSysInfo::prettyProductName());
    writeRaw(QStringLiteral("Logfile path: ") + _folderPrefix);
    writeRaw(kRule);
    writeRaw(QString());
}

void Logger::writeFooter()
{
    writeRaw(QString());
    writeRaw(kRule);
    writeRaw(QStringLiteral("Application closed at: ") + clock().now().toString(kStampFormat));
    writeRaw(kRule);
}

void Logger::deleteOldFiles()
{
    const QDate today = clock().now().date();
    const QFileInfoList entries = QDir(_folderPrefix).entryInfoList(QStringList(kLogFilePattern));
    for (const QFileInfo& entry : entries) {
        if (clock().created(entry).date().daysTo(today) <= kKeepDays)
            continue;
        if (_file.isOpen())
            writeRaw(QStringLiteral("Removing logfile: ") + entry.absoluteFilePath());
        QFile::remove(entry.absoluteFilePath());
    }
}

// Files that an earlier version wrote readable for everyone.
void Logger::restrictOldFiles()
{
    const QFileInfoList entries =
        QDir(_folderPrefix).entryInfoList(QStringList(kLogFilePattern), QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries)
        QFile::setPermissions(entry.absoluteFilePath(), kOwnerOnly);
}

void Logger::checkLogFile()
{
    const QDateTime now = clock().now();
    if (_fileDate.date().daysTo(now.date()) < 1)
        return;
    _file.close();
    openFile(now);
}

void Logger::write(const QString& message)
{
    QString line;
    _LOG_PREFIX(line);
    if (Logger* log = instance())
        log->logPrint(line + message);
    else
        std::fprintf(stderr, "%s\n", escapedLine(shownLine(line + message)).toLocal8Bit().constData());
}

// Only what is kept is masked (with the margin that finds a secret standing
// across the cut), so a long line costs no more than its kept start.
QString Logger::shownLine(const QString& text)
{
    int leftOut = 0;
    const QString kept = SecretMask::applyToStart(text, kLongestLine, false, &leftOut);
    if (leftOut <= 0)
        return kept;
    return kept + QStringLiteral("\u2026 [%1 characters left out]").arg(leftOut);
}

// Masked before the lock is taken: the mask may read the settings, which
// may log.
void Logger::logPrint(const QString& text)
{
    const QString line = shownLine(text);
    std::lock_guard<std::mutex> lock(_mutex);
    qDebug() << line;
    if (_closed)
        return;
    checkLogFile();
    if (_file.isOpen())
        writeRaw(line);
    emit SIGNAL_logPrint(line);
}

QString Logger::getCurrentFile()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _file.fileName();
}

}  // namespace VantorLib
