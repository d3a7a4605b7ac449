#include "support/qt/SecretScan.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& mutex()
{
    static QMutex m;
    return m;
}

QStringList& remembered()
{
    static QStringList list;
    return list;
}

}  // namespace

void SecretScan::remember(const QString& secret)
{
    QMutexLocker lock(&mutex());
    if (!secret.isEmpty() && !remembered().contains(secret))
        remembered().append(secret);
}

QStringList SecretScan::secrets()
{
    QMutexLocker lock(&mutex());
    return remembered();
}

QStringList SecretScan::findIn(const QStringList& files)
{
    QStringList found;
    const QStringList all = secrets();
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QString& secret : all) {
            if (bytes.contains(secret.toUtf8()) || bytes.contains(secret.toUtf8().toBase64()))
                found.append(path + QStringLiteral(": ") + secret);
        }
    }
    return found;
}
