// Login item and waits of Common.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "AutostartEntry.h"
#include "Common.h"
#include "Logger.h"

namespace VantorLib {

void Common::setApplicationAutostart(const QString& /*name*/, bool on)
{
    const bool done = on ? AutostartEntry::install(QCoreApplication::applicationFilePath()) : AutostartEntry::remove();
    if (!done)
        Logger::write(QStringLiteral("Could not change the login item: ") + AutostartEntry::filePath());
}

// Runs the calling thread's events until the time has passed; events that
// arrive meanwhile are handled at once.
bool Common::delay(int milliseconds)
{
    if (milliseconds <= 0)
        return true;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, SIGNAL(timeout()), &loop, SLOT(quit()));
    for (qint64 left = milliseconds; left > 0; left = milliseconds - elapsed.elapsed()) {
        timer.start(int(left));
        loop.exec();
    }
    return true;
}

bool Common::waitIfNewDevice(quint64 deviceId)
{
    if (!getSettingsValue(QString::number(deviceId)).isEmpty())
        return true;
    return delay(getSettingsValue(QStringLiteral("delaynew")).toInt());
}

}  // namespace VantorLib
