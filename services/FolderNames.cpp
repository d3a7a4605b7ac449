#include "FolderNames.h"

#include <QRegularExpression>
#include <QTime>

namespace VantorLib {

namespace {

const QString kDayFormat = QStringLiteral("yyyyMMdd");

// Qt's date and time parsing takes a sign or other digits too; a folder
// name is plain ASCII digits only.
bool isDigits(const QString& name, int length)
{
    if (name.size() != length)
        return false;
    for (const QChar c : name) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The last ISO week of year: 52 or 53, or 1 when 31 December already lies
// in the first week of the next year.
int lastWeekOf(int year)
{
    return QDate(year, 12, 31).weekNumber();
}

}  // namespace

bool FolderNames::isDaily(const QString& name)
{
    return isDigits(name, 8) && QDate::fromString(name, kDayFormat).isValid();
}

bool FolderNames::isWeekly(const QString& name)
{
    static const QRegularExpression yearAndWeek(QStringLiteral("^(\\d{4})(\\d{2})$"));
    if (name.size() != 6)
        return false;
    const QRegularExpressionMatch match = yearAndWeek.match(name);
    if (!match.hasMatch())
        return false;
    const int year = match.captured(1).toInt();
    const int week = match.captured(2).toInt();
    return year > 2000 && week >= 1 && week <= lastWeekOf(year);
}

bool FolderNames::isTime(const QString& name)
{
    return isDigits(name, 6) && QTime::fromString(name, QStringLiteral("hhmmss")).isValid();
}

bool FolderNames::isDailyBefore(const QString& name, const QDate& date)
{
    return QDate::fromString(name, kDayFormat) < date;
}

}  // namespace VantorLib
