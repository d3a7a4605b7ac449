#include "Logger.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSysInfo>
#include <QTextStream>
#include <new>

#include "Common.h"
#include "LogClock.h"

namespace VantorLib {

namespace {

const int kKeepDays = 20;
const QString kRule = QString(82, QLatin1Char('='));
const QString kStampFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

QString logFileName(const QDateTime& now)
{
    return QStringLiteral("cv_") + now.date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

}  // namespace

void _LOG_PREFIX(QString& text)
{
    text += QLatin1Char('[') + Logger::clock().now().time().toString(QStringLiteral("HH:mm:ss.zzz"))
        + QStringLiteral("] [") + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("] ");
}

QAtomicPointer<Logger> Logger::_instance;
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
    static std::mutex instanceMutex;
    if (Logger* log = _instance.loadAcquire())
        return log;
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!_instance.loadAcquire())
        _instance.storeRelease(new (std::nothrow) Logger);
    return _instance.loadAcquire();
}

void Logger::drop()
{
    static std::mutex dropMutex;
    if (!_instance.loadAcquire())
        return;
    std::lock_guard<std::mutex> lock(dropMutex);
    Logger* log = _instance.fetchAndStoreAcquire(nullptr);
    if (!log)
        return;
    qDebug() << "Deleting logger";
    delete log;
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
}

Logger::~Logger()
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
    if (_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return true;
    qDebug() << "Logger file open failed!";
    return false;
}

void Logger::writeRaw(const QString& line)
{
    QTextStream out(&_file);
    out << line << '\n';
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
    const QFileInfoList entries = QDir(_folderPrefix).entryInfoList(QStringList(QStringLiteral("cv_????????.log")));
    for (const QFileInfo& entry : entries) {
        if (clock().created(entry).date().daysTo(today) <= kKeepDays)
            continue;
        if (_file.isOpen())
            writeRaw(QStringLiteral("Removing logfile: ") + entry.absoluteFilePath());
        QFile::remove(entry.absoluteFilePath());
    }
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
}

void Logger::logPrint(const QString& line)
{
    std::lock_guard<std::mutex> lock(_mutex);
    qDebug() << line;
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
