#include "FolderNames.h"

#include <QRegularExpression>
#include <QTime>

namespace VantorLib {

namespace {

const QString kDayFormat = QStringLiteral("yyyyMMdd");

// The last ISO week of year: 52 or 53, or 1 when 31 December already lies
// in the first week of the next year.
int lastWeekOf(int year)
{
    return QDate(year, 12, 31).weekNumber();
}

}  // namespace

bool FolderNames::isDaily(const QString& name)
{
    return name.size() == 8 && QDate::fromString(name, kDayFormat).isValid();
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
    return name.size() == 6 && QTime::fromString(name, QStringLiteral("hhmmss")).isValid();
}

bool FolderNames::isDailyBefore(const QString& name, const QDate& date)
{
    return QDate::fromString(name, kDayFormat) < date;
}

}  // namespace VantorLib
