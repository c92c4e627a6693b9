// Day numbers: reference days, the month step, the host's DateSerial, date patterns and the
// user's date separator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "session/dates.h"
#include "session/failure.h"

namespace velmora::dates {
namespace {

// The tests below build their expected values with this helper, so they hold only relative to
// dayNumberFromCivil. The literal numbers in ReferenceDays are what tie that function to fixed
// days.
int32_t day(int year, int month, int dayOfMonth) {
    return dayNumberFromCivil({year, month, dayOfMonth});
}

TEST(Dates, ReferenceDays) {
    EXPECT_EQ(day(2005, 1, 1), 38353);
    // Day 0 is 30 December 1899, which makes 1 January 1900 day 2.
    EXPECT_EQ(day(1899, 12, 30), 0);
    EXPECT_EQ(day(1899, 12, 31), 1);
    EXPECT_EQ(day(1900, 1, 1), 2);
    EXPECT_EQ(civilFromDayNumber(38353), (CivilDate{2005, 1, 1}));
}

TEST(Dates, OneMonthLaterClampsToTheEndOfTheMonth) {
    struct Case {
        int32_t from, to;
    };
    // 31 January has no counterpart in February, so the step ends on the 28th in 2005 and on the
    // 29th in the leap year 2004. December carries into the next year.
    const Case cases[] = {{day(2005, 1, 31), day(2005, 2, 28)},
                          {day(2004, 1, 31), day(2004, 2, 29)},
                          {day(2005, 3, 31), day(2005, 4, 30)},
                          {day(2005, 12, 15), day(2006, 1, 15)},
                          {day(2005, 3, 1), day(2005, 4, 1)}};
    for (const Case& c : cases) EXPECT_EQ(addOneMonth(c.from), c.to) << c.from;
}

TEST(Dates, DateSerialCarriesLikeTheHost) {
    struct Case {
        int year, month, dayOfMonth;
        int32_t expected;
    };
    // Months and days outside their range carry: month 0 of 2005 is December 2004, day 0 of March
    // is 28 February, and day 400 of 2005 is 35 days into 2006, so 4 February. Years 5 and 29 land
    // in the 2000s, 30 and 99 in the 1900s.
    const Case cases[] = {
        {2005, 3, 1, day(2005, 3, 1)},   {2005, 2, 31, day(2005, 3, 3)},
        {2005, 13, 1, day(2006, 1, 1)},  {2005, 0, 15, day(2004, 12, 15)},
        {2005, 3, 0, day(2005, 2, 28)},  {2005, -1, 1, day(2004, 11, 1)},
        {5, 3, 1, day(2005, 3, 1)},      {29, 1, 1, day(2029, 1, 1)},
        {30, 1, 1, day(1930, 1, 1)},     {99, 1, 1, day(1999, 1, 1)},
        {2004, 2, 29, day(2004, 2, 29)}, {2005, 1, 400, day(2006, 2, 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateSerial(c.year, c.month, c.dayOfMonth), c.expected)
            << c.year << "-" << c.month << "-" << c.dayOfMonth;
    }
    EXPECT_THROW(dateSerial(10000, 1, 1), Failure);
    // The year passed here is in range; the carry takes the result to year 10000. Likewise day 0
    // of January 100 falls back into year 99.
    EXPECT_THROW(dateSerial(9999, 12, 32), Failure);
    EXPECT_THROW(dateSerial(100, 1, 0), Failure);
}

TEST(Dates, FormatPatterns) {
    struct Case {
        const char* pattern;
        char separator;
        const char* text;
    };
    // The separator replaces a slash in the pattern, while a point stays a point whatever the
    // separator.
    const Case cases[] = {{"dd.mm.yyyy", '/', "01.03.2005"}, {"mmyy", '/', "0305"},
                          {"mm/yyyy", '/', "03/2005"},       {"mm/yyyy", '.', "03.2005"},
                          {"ddmmyyyy", '/', "01032005"},     {"d.m.yy", '/', "1.3.05"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatDate(day(2005, 3, 1), c.pattern, c.separator), c.text) << c.pattern;
    EXPECT_EQ(parseDate("31.03.2005", "dd.mm.yyyy"), std::optional<int32_t>(day(2005, 3, 31)));
    // Unlike dateSerial, parsing does not carry 31 February into March.
    EXPECT_EQ(parseDate("31.02.2005", "dd.mm.yyyy"), std::nullopt);
}

TEST(Dates, TypedDatesInTheFormsGermanUsersType) {
    struct Case {
        const char* typed;
        std::optional<int32_t> expected;
    };
    // Month and year alone mean the first of that month, but need a four-digit year: "01.2005" is
    // read, "12.05" is not. Without points, six or eight digits are read and seven are refused.
    const Case cases[] = {
        {"01.12.2005", day(2005, 12, 1)},
        {"1.2.2005", day(2005, 2, 1)},
        {"3.1.05", day(2005, 1, 3)},
        {"31.12.99", day(1999, 12, 31)},
        {"29.2.28", day(2028, 2, 29)},
        {"01012005", day(2005, 1, 1)},
        {"311205", day(2005, 12, 31)},
        {"01.2005", day(2005, 1, 1)},
        {"2.2005", day(2005, 2, 1)},
        {" 12.2005 ", day(2005, 12, 1)},
        // Not a date: nothing is guessed.
        {"31.02.2005", std::nullopt},
        {"29.02.2005", std::nullopt},
        {"13.2005", std::nullopt},
        {"01.13.2005", std::nullopt},
        {"1012005", std::nullopt},
        {"12.05", std::nullopt},
        {"1.1.", std::nullopt},
        {"01.01.2005.", std::nullopt},
        {"morgen", std::nullopt},
        {"", std::nullopt},
        {"01.12.1899", std::nullopt},
        {"1-2-2005", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseTypedDate(c.typed), c.expected) << c.typed;
}

TEST(Dates, UserDateSeparatorFollowsTheLocaleSettings) {
    const char* old = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer serves
    // only as the null check.
    const std::string saved = old ? old : "";
    struct Case {
        const char* locale;
        char separator;
    };
    for (const Case& c : {Case{"C", '/'}, Case{"de_DE.UTF-8", '.'}, Case{"POSIX", '/'}}) {
        ::setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(userDateSeparator(), c.separator) << c.locale;
    }
    if (old) {
        ::setenv("LC_ALL", saved.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

}  // namespace
}  // namespace velmora::dates
