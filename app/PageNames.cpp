/*
 * Checks names from pages using a whole-text hexadecimal pattern and a plain-name test on confined
 * paths.
 */
#include "PageNames.h"

#include <QRegularExpression>

#include "ConfinedPath.h"

bool PageNames::isDeviceId(const QString& id)
{
    // \A and \z anchor the whole text, so even a trailing newline fails.
    static const QRegularExpression hexDigits(QStringLiteral("\\A[0-9A-Fa-f]{1,16}\\z"));
    return hexDigits.match(id).hasMatch();
}

bool PageNames::isPlainName(const QString& name)
{
    return VantorLib::ConfinedPath::isPlainName(name);
}
