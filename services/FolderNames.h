#pragma once
#include <QDate>
#include <QString>

namespace VantorLib {

// The names of the dated folders of a training computer: daily folders
// ("yyyyMMdd", a real calendar date), weekly folders ("yyyyWW", a year after
// 2000 and a week that the year's ISO calendar has) and the time folders of
// exercises ("hhmmss", a real time of day).
// Plain functions of a name; no state, any thread.
class FolderNames {
public:
    static bool isDaily(const QString& name);
    static bool isWeekly(const QString& name);
    static bool isTime(const QString& name);
    // Whether the daily folder name is a day before date; name must pass
    // isDaily.
    static bool isDailyBefore(const QString& name, const QDate& date);
};

}  // namespace VantorLib
