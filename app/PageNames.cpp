#include "PageNames.h"

#include <QRegularExpression>

bool PageNames::isDeviceId(const QString& id)
{
    static const QRegularExpression hexDigits(QStringLiteral("\\A[0-9A-Fa-f]{1,16}\\z"));
    return hexDigits.match(id).hasMatch();
}

bool PageNames::isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}
