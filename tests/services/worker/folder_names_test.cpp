// The names of dated folders: calendar days, ISO weeks at the ends of
// years, times of day, and the age of a day.
#include <gtest/gtest.h>

#include "FolderNames.h"

using VantorLib::FolderNames;

namespace {

struct NameCase {
    const char* name;
    bool passes;
};

template <size_t N>
void expectNames(bool (*test)(const QString&), const NameCase (&cases)[N])
{
    for (const NameCase& c : cases)
        EXPECT_EQ(test(QString::fromUtf8(c.name)), c.passes) << c.name;
}

}  // namespace

TEST(folder_names, a_daily_folder_is_a_real_calendar_day)
{
    const NameCase cases[] = {
        {"20150131", true},   {"20160229", true},  {"20150229", false},   // leap years only
        {"20151301", false},  {"20150100", false}, {"2015013", false},    // no 13th month, no day 0; 7 characters
        {"201501310", false}, {"", false},         {"2015-1-1", false},   // 9 characters; separators
        {"+2015013", false},  {"-9990131", false}, {"２０１５０１３１", false},  // signs and wide digits
    };
    expectNames(&FolderNames::isDaily, cases);
}

TEST(folder_names, a_weekly_folder_is_a_week_of_its_iso_year)
{
    const NameCase cases[] = {
        {"201553", true},  {"201554", false},  // 31 December 2015 lies in week 53
        {"201652", true},  {"201653", false},  // 31 December 2016 lies in week 52
        {"201401", true},  {"201402", false},  // 31 December 2014 lies in week 1 of 2015
        {"201901", true},  {"201902", false},  // so does 31 December 2019 (week 1 of 2020)
        {"202053", true},  {"202152", true},   {"202153", false},
        {"200010", false}, {"200101", true},   // the year must be after 2000
        {"201500", false}, {"2015011", false}, {"20151", false}, {"2015a1", false}, {"-20151", false},
    };
    expectNames(&FolderNames::isWeekly, cases);
}

TEST(folder_names, a_time_folder_is_a_real_time_of_day)
{
    const NameCase cases[] = {
        {"000000", true},  {"235959", true},   {"101530", true},   {"240000", false},
        {"236000", false}, {"235960", false},  {"23595", false},   {"2359590", false},
        {"+23595", false}, {"1015 0", false},
    };
    expectNames(&FolderNames::isTime, cases);
}

TEST(folder_names, a_day_is_too_old_only_before_the_given_date)
{
    EXPECT_TRUE(FolderNames::isDailyBefore(QStringLiteral("20150130"), QDate(2015, 1, 31)));
    EXPECT_FALSE(FolderNames::isDailyBefore(QStringLiteral("20150130"), QDate(2015, 1, 30)));
    EXPECT_FALSE(FolderNames::isDailyBefore(QStringLiteral("20150130"), QDate(2014, 12, 31)));
    EXPECT_TRUE(FolderNames::isDailyBefore(QStringLiteral("20141231"), QDate(2015, 1, 1)));
}
