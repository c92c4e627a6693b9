#pragma once
// Day numbers and calendar dates. A day number counts whole days from 30 December 1899:
// day 0 is 30.12.1899, day 1 is 31.12.1899, 1 January 2005 is 38353, 1 January 1900 is 2.
// The date controls hold day numbers; 0 (or less) means "no date" there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "session/export_macro.h"

namespace velmora::dates {

struct CivilDate {
    int year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
    bool operator==(const CivilDate&) const = default;
};

VELMORA_EXPORT int32_t dayNumberFromCivil(const CivilDate& date);
VELMORA_EXPORT CivilDate civilFromDayNumber(int32_t dayNumber);
VELMORA_EXPORT bool isValidCivil(const CivilDate& date);
VELMORA_EXPORT int daysInMonth(int year, int month);

// The day number of year, month and day as the host's DateSerial builds it: a month outside
// 1..12 carries into the year and a day outside the month counts on from the first of the
// month (31 February 2005 is 3 March 2005, day 0 the last day of the month before); a year
// 0..29 means 2000..2029 and 30..99 means 1930..1999. Throws Failure when the result lies
// outside the years 100..9999.
VELMORA_EXPORT int32_t dateSerial(int year, int month, int day);

// The same calendar day one month later, clamped to the end of the target month
// (31 January gives 28/29 February).
VELMORA_EXPORT int32_t addOneMonth(int32_t dayNumber);

// Writes a day number with a date pattern as the host's format function does: d, dd, m, mm,
// yy, yyyy, and any other character copied as it is ("dd.mm.yyyy" gives 01.03.2005, "mmyy" 0305).
// "/" stands for the date separator given.
VELMORA_EXPORT std::string formatDate(int32_t dayNumber, std::string_view pattern,
                                      char dateSeparator = '/');

// Reads a date written with a pattern of the same kind; nullopt when the text does not fit it
// or names no real day.
VELMORA_EXPORT std::optional<int32_t> parseDate(std::string_view text, std::string_view pattern);

// A date as German users type it into a date box: TT.MM.JJJJ, T.M.JJJJ, TT.MM.JJ, T.M.JJ,
// TTMMJJJJ, TTMMJJ, and MM.JJJJ or M.JJJJ for the first day of that month; blanks around it are
// ignored, a two-digit year means 2000..2029 or 1930..1999. nullopt for any other text, for a
// day that does not exist (31.02.2005) and for days before 31.12.1899.
VELMORA_EXPORT std::optional<int32_t> parseTypedDate(std::string_view text);

// The date separator of the user's regional settings, taken from the process locale
// (LC_TIME; "." for German locales, "/" for C/POSIX and English).
VELMORA_EXPORT char userDateSeparator();

}  // namespace velmora::dates
