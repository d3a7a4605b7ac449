/*
 * Produces the form in which an address is logged. The string overload reads the text tolerantly
 * and hands it to the QUrl overload, which masks each query value.
 */
#include "LoggedAddress.h"

#include "AddressMask.h"

QString LoggedAddress::of(const QUrl& url)
{
    if (url.isEmpty())
        return QString();
    if (!url.isValid())
        return QStringLiteral("(an address that cannot be read)");
    QString shown = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!url.query().isEmpty())
        shown += QLatin1Char('?') + VantorLib::AddressMask::maskedQuery(url.query(QUrl::FullyEncoded));
    return shown;
}

QString LoggedAddress::of(const QString& address)
{
    return of(QUrl(address, QUrl::TolerantMode));
}
