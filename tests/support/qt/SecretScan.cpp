/*
 * Keeps a process-wide, mutex-guarded list of secrets without duplicates, and searches the raw
 * bytes of files for each one, as plain text or as Base64.
 */
#include "support/qt/SecretScan.h"

#include <QFile>
#include <mutex>

namespace {

std::mutex& mutex()
{
    static std::mutex m;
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
    std::lock_guard<std::mutex> lock(mutex());
    // Empty and repeated secrets are skipped.
    if (!secret.isEmpty() && !remembered().contains(secret))
        remembered().append(secret);
}

void SecretScan::rememberLogin(const QString& name, const QString& secret)
{
    if (secret.isEmpty())
        return;
    remember(secret);
    // For name "a" and secret "b", this also remembers the Base64 of "a:b", which is "YTpi".
    remember(QString::fromLatin1((name + QLatin1Char(':') + secret).toLatin1().toBase64()));
}

QStringList SecretScan::secrets()
{
    std::lock_guard<std::mutex> lock(mutex());
    return remembered();
}

QStringList SecretScan::findIn(const QStringList& files)
{
    QStringList found;
    // The list is copied once under the lock, so the files are read without holding it.
    const QStringList all = secrets();
    for (const QString& path : files) {
        QFile file(path);
        // A file that cannot be opened is skipped and not reported.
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
