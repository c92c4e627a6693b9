/*
 * Converts between calendar dates, serial day numbers and text, with 30 December 1899 as day 0.
 * The two civil conversions do plain arithmetic without validation, while dateSerial and parseDate
 * enforce the years 100 to 9999. formatDate and parseDate walk their pattern with the same
 * tokenizer, so they agree on its fields, and parseTypedDate picks patterns for parseDate from the
 * shape of the input. Only userDateSeparator looks at the environment.
 */
#include "session/dates.h"

#include "session/failure.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cstdio>
#include <cstring>
#include <langinfo.h>

namespace velmora::dates {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that the leap day is the last day of a year: 29 February
    // 2000 belongs to 1999 here.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor: year
    // -1 gives era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 1 March gives 0, 1 April (153 + 2) / 5 = 31. Adding -3 to an
    // unsigned month wraps round to the right value.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 is the distance from 1 March of year 0 to
    // 1970-01-01.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// 30 December 1899 counted from 1970-01-01.
constexpr int64_t kEpochOffset = -25569;

}  // namespace

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Tested before the table is indexed; 0 days means that no day of such a month is valid.
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

bool isValidCivil(const CivilDate& date) {
    return date.year >= 100 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
           date.day >= 1 && date.day <= daysInMonth(date.year, date.month);
}

int32_t dayNumberFromCivil(const CivilDate& date) {
    // Subtracting the negative offset adds 25569 days: 1 January 1900 is -25567 from 1970 and
    // becomes 2.
    return static_cast<int32_t>(daysFromCivil(date.year, static_cast<unsigned>(date.month),
                                              static_cast<unsigned>(date.day)) -
                                kEpochOffset);
}

CivilDate civilFromDayNumber(int32_t dayNumber) {
    // Undoes daysFromCivil step by step. Day 0 gives z = 693899, era 4 and day 109511 of that era.
    int64_t z = static_cast<int64_t>(dayNumber) + kEpochOffset + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing by 365: 109511 - 75 + 2 - 0 = 109438
    // gives year 299 of the era, so 1899.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Day 304 of that year gives month index 9 from March and day 30, hence 30 December.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp + (mp < 10 ? 3 : -9);
    return CivilDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

int32_t dateSerial(int year, int month, int day) {
    // Two-digit years fall into a fixed window: 29 becomes 2029 and 30 becomes 1930.
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    // Month carry: month 13 is January of the next year, month 0 December of the year before.
    int64_t months = static_cast<int64_t>(year) * 12 + (month - 1);
    // Floor division again, so that m stays within 1 to 12: year 2024 with month 0 gives 24287
    // months, year 2023 and month 12.
    const int64_t y = months >= 0 ? months / 12 : (months - 11) / 12;
    const int m = static_cast<int>(months - y * 12) + 1;
    if (y < 100 || y > 9999) {
        throw Failure(FailureCategory::Input, 5,
                      "Ungültiger Prozeduraufruf oder ungültiges Argument");
    }
    // The day is an offset from the first of the month and may lie outside it: 2024, 3, 0 gives 29
    // February 2024. The sum is 64 bits wide, so a huge day reaches the range check without
    // overflow.
    const int64_t result =
        static_cast<int64_t>(dayNumberFromCivil(CivilDate{static_cast<int>(y), m, 1})) + day - 1;
    const int64_t first = dayNumberFromCivil(CivilDate{100, 1, 1});
    const int64_t last = dayNumberFromCivil(CivilDate{9999, 12, 31});
    // The year check above is not enough, because the day can still leave the range, as in 9999,
    // 12, 32.
    if (result < first || result > last) {
        throw Failure(FailureCategory::Input, 5,
                      "Ungültiger Prozeduraufruf oder ungültiges Argument");
    }
    return static_cast<int32_t>(result);
}

int32_t addOneMonth(int32_t dayNumber) {
    CivilDate c = civilFromDayNumber(dayNumber);
    c.month += 1;
    if (c.month > 12) {
        c.month = 1;
        c.year += 1;
    }
    // The day is clamped to the new month: 31 January 2023 gives 28 February. A further call gives
    // 28 March, so repeated steps do not return to the 31st.
    int last = daysInMonth(c.year, c.month);
    if (c.day > last) c.day = last;
    return dayNumberFromCivil(c);
}

namespace {

// Splits a pattern into its tokens: runs of d, m or y (letter case ignored) and single other
// characters.
template <typename Fn>
void forEachToken(std::string_view pattern, Fn&& fn) {
    size_t i = 0;
    while (i < pattern.size()) {
        // Setting bit 0x20 lowers ASCII letters for the comparison only; the callback gets the
        // original character.
        char c = static_cast<char>(pattern[i] | 0x20);
        if (c == 'd' || c == 'm' || c == 'y') {
            size_t j = i;
            while (j < pattern.size() && static_cast<char>(pattern[j] | 0x20) == c) ++j;
            // A run is reported once with its length: "dd.mm.yyyy" yields d 2, a dot, m 2, a dot
            // and y 4.
            fn(c, j - i, pattern[i]);
            i = j;
        } else {
            fn('\0', 1, pattern[i]);
            ++i;
        }
    }
}

}  // namespace

std::string formatDate(int32_t dayNumber, std::string_view pattern, char dateSeparator) {
    const CivilDate c = civilFromDayNumber(dayNumber);
    std::string out;
    char buffer[16];
    forEachToken(pattern, [&](char kind, size_t length, char literal) {
        switch (kind) {
            case 'd':
                // Three or more letters still give the two-digit number, never a day or month
                // name.
                std::snprintf(buffer, sizeof buffer, length >= 2 ? "%02d" : "%d", c.day);
                out += buffer;
                break;
            case 'm':
                std::snprintf(buffer, sizeof buffer, length >= 2 ? "%02d" : "%d", c.month);
                out += buffer;
                break;
            case 'y':
                if (length <= 2) {
                    std::snprintf(buffer, sizeof buffer, "%02d", c.year % 100);
                } else {
                    std::snprintf(buffer, sizeof buffer, "%04d", c.year);
                }
                out += buffer;
                break;
            default:
                // Only "/" stands for the separator; other characters are copied as they are.
                out += literal == '/' ? dateSeparator : literal;
        }
    });
    return out;
}

std::optional<int32_t> parseDate(std::string_view text, std::string_view pattern) {
    // A field the pattern lacks stays 0 and fails the final validity check, so a usable pattern
    // has day, month and year.
    CivilDate c{0, 0, 0};
    size_t pos = 0;
    bool ok = true;
    forEachToken(pattern, [&](char kind, size_t length, char literal) {
        // The tokenizer cannot be stopped early, so after a mismatch the remaining tokens are
        // skipped here.
        if (!ok) return;
        if (kind == '\0') {
            if (pos < text.size() && (text[pos] == literal ||
                                      (literal == '/' && (text[pos] == '.' || text[pos] == '-')))) {
                ++pos;
            } else {
                ok = false;
            }
            return;
        }
        // A fixed-width field takes exactly its digits; d, m take one or two.
        size_t maxDigits = kind == 'y' ? (length <= 2 ? 2 : 4) : 2;
        size_t minDigits = kind == 'y' ? maxDigits : (length >= 2 ? 2 : 1);
        size_t start = pos;
        int value = 0;
        // The digit limit splits text without separators, "05032024" into 05, 03 and 2024, and
        // keeps the value at 9999 or less.
        while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' &&
               text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos - start < minDigits) {
            ok = false;
            return;
        }
        if (kind == 'd') c.day = value;
        if (kind == 'm') c.month = value;
        if (kind == 'y')
            c.year = maxDigits == 2 ? (value < 30 ? 2000 + value : 1900 + value) : value;
    });
    // Trailing characters are refused, and so are impossible days such as 31.2.2024.
    if (!ok || pos != text.size() || !isValidCivil(c)) return std::nullopt;
    return dayNumberFromCivil(c);
}

std::optional<int32_t> parseTypedDate(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    const auto dots = std::count(text.begin(), text.end(), '.');
    std::optional<int32_t> day;
    if (dots == 2) {
        // A four-digit year needs exactly four digits, so "5.3.24" fails the first pattern and is
        // read by the second as 2024.
        day = parseDate(text, "d.m.yyyy");
        if (!day) day = parseDate(text, "d.m.yy");
    } else if (dots == 1) {
        // Month and year alone mean the first of the month: "3.2024" is read as "1.3.2024".
        day = parseDate("1." + std::string(text), "d.m.yyyy");
    } else if (text.size() == 8) {
        day = parseDate(text, "ddmmyyyy");
    } else if (text.size() == 6) {
        day = parseDate(text, "ddmmyy");
    }
    // Dates up to 30 December 1899 have numbers of 0 or less and are refused.
    if (day && *day <= 0) return std::nullopt;
    return day;
}

char userDateSeparator() {
    // The process locale as the environment sets it, without changing the program's own.
    const char* names[] = {"LC_ALL", "LC_TIME", "LANG"};
    std::string localeName;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        // The first variable that is set and not empty wins, in the precedence POSIX gives them.
        if (v && *v) {
            localeName = v;
            break;
        }
    }
    if (localeName.empty() || localeName == "C" || localeName == "POSIX") return '/';
    locale_t loc = newlocale(LC_TIME_MASK, localeName.c_str(), static_cast<locale_t>(nullptr));
    if (!loc) {
        // Without the locale's data, the language decides: German, Austrian and Swiss use ".".
        return localeName.rfind("de", 0) == 0 ? '.' : '/';
    }
    const char* format = nl_langinfo_l(D_FMT, loc);
    char separator = '/';
    for (const char* p = format; p && *p; ++p) {
        // The character after "%" is skipped, so that only literal text counts: "%d.%m.%Y" gives
        // ".".
        if (*p == '%' && p[1]) {
            ++p;
            continue;
        }
        if (*p == '.' || *p == '/' || *p == '-') {
            separator = *p;
            break;
        }
    }
    // The format text belongs to the locale object, so it is released only after the scan.
    freelocale(loc);
    return separator;
}

}  // namespace velmora::dates
