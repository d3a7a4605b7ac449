#include "support/qt/LogCapture.h"

#include <QRegularExpression>

#include "Logger.h"

LogCapture::LogCapture()
{
    _connected = connect(VantorLib::Logger::instance(), SIGNAL(SIGNAL_logPrint(QString)), this,
                         SLOT(SLOT_line(QString)), Qt::DirectConnection);
}

void LogCapture::SLOT_line(QString line)
{
    QMutexLocker lock(&_mutex);
    _lines.append(line);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&_mutex);
    return _lines;
}

QStringList LogCapture::messages() const
{
    static const QRegularExpression prefix(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] \\[\\d+\\] "));
    QStringList result;
    for (QString line : lines())
        result.append(line.remove(prefix));
    return result;
}
