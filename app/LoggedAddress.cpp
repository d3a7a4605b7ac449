#include "LoggedAddress.h"

#include <QStringList>

#include "SecretMask.h"

using VantorLib::SecretMask;

QString LoggedAddress::of(const QUrl& url)
{
    if (url.isEmpty())
        return QString();
    if (!url.isValid())
        return QStringLiteral("(an address that cannot be read)");
    QString shown = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!url.query().isEmpty())
        shown += QLatin1Char('?') + maskedQuery(url.query(QUrl::FullyEncoded));
    return shown;
}

QString LoggedAddress::of(const QString& address)
{
    return of(QUrl(address, QUrl::TolerantMode));
}

QString LoggedAddress::maskedQuery(const QString& query)
{
    QStringList items = query.split(QLatin1Char('&'));
    for (QString& item : items) {
        const int equals = item.indexOf(QLatin1Char('='));
        item = equals < 0 ? SecretMask::kMask : item.left(equals + 1) + SecretMask::kMask;
    }
    return items.join(QLatin1Char('&'));
}
