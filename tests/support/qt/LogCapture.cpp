/*
 * Collects the application log's lines from the logger's print signal into a mutex-guarded list,
 * and can also read the log file itself.
 */
#include "support/qt/LogCapture.h"

#include <QFile>
#include <QRegularExpression>

#include "Logger.h"

LogCapture::LogCapture()
{
    // A direct connection runs SLOT_line on whichever thread logs, with no event loop needed; that
    // is why every access takes the mutex.
    _connected = connect(VantorLib::Logger::instance(), SIGNAL(SIGNAL_logPrint(QString)), this,
                         SLOT(SLOT_line(QString)), Qt::DirectConnection);
}

void LogCapture::SLOT_line(QString line)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _lines.append(line);
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _lines;
}

QStringList LogCapture::messages() const
{
    // Only a prefix at the start is removed: "[12:03:04.005] [431] Saved" gives "Saved", and a
    // line without one stays whole.
    static const QRegularExpression prefix(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] \\[\\d+\\] "));
    QStringList result;
    for (QString line : lines())
        result.append(line.remove(prefix));
    return result;
}

QStringList LogCapture::fileLinesWith(const QString& text)
{
    QFile file(VantorLib::Logger::instance()->getCurrentFile());
    // An unreadable file gives one marker line, not an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no log file>")};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).filter(text);
}
