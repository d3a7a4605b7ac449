/*
 * Loads the service host table, from hosts.conf next to the application or from the built-in
 * resource copy, into the caller's hash. Parsed lines are added to the hash, which is never
 * cleared first.
 */
#include "HostsTable.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace VantorLib {

namespace {

const QString kFileName = QStringLiteral("hosts.conf");
const QString kBuiltInFile = QStringLiteral(":/resources/hosts.conf");
const QString kApplicationKey = QStringLiteral("apploginapikey");

QString withoutLineEnds(QString text)
{
    return text.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
}

}  // namespace

void HostsTable::parse(const QString& text, QHash<QString, QString>& table)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('#')) || line.indexOf(QLatin1Char('=')) < 1)
            continue;
        const QStringList parts = line.split(QLatin1Char('='));
        // insert replaces an earlier value, so a later line with the same key wins. "a=b=c" gives
        // key "a" and value "b".
        table.insert(withoutLineEnds(parts.at(0)), withoutLineEnds(parts.at(1)));
    }
}

bool HostsTable::read(const QString& fileName, QHash<QString, QString>& table)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    parse(QString::fromUtf8(bytes.constData()), table);
    return true;
}

bool HostsTable::load(const QString& applicationDir, QHash<QString, QString>& table)
{
    const QString nextToApplication = applicationDir + QLatin1Char('/') + kFileName;
    // The result of read is ignored here. Success depends only on the table being non-empty at the
    // end, and entries the caller put in beforehand also count.
    if (!QFileInfo::exists(nextToApplication)) {
        read(kBuiltInFile, table);
        return !table.isEmpty();
    }
    read(nextToApplication, table);
    if (!table.contains(kApplicationKey)) {
        QHash<QString, QString> builtIn;
        read(kBuiltInFile, builtIn);
        if (builtIn.contains(kApplicationKey))
            table.insert(kApplicationKey, builtIn.value(kApplicationKey));
    }
    return !table.isEmpty();
}

}  // namespace VantorLib
