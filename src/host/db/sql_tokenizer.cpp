/*
 * Turns SQL text into a list of tokens and holds the helpers for numbers, dates and failures that
 * go with it. tokenizeSql() gets each piece from cutSql(), keeps its spelling and offset, and
 * decodes the value of strings, bracketed names and dates. Dates go through isoDate(), whose empty
 * result becomes a failure naming the place in the statement.
 */
#include "host/db/sql_tokenizer.h"

#include <cstdio>

#include "session/dates.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

// Offsets count from 0, the message from 1.
std::string at(size_t offset) { return " (an Stelle " + std::to_string(offset + 1) + ")"; }

// Reads a run of digits; returns -1 when there is none or it is longer than `maxDigits`.
int readNumber(std::string_view s, size_t& i, size_t maxDigits) {
    size_t start = i;
    int v = 0;
    while (i < s.size() && isSqlDigit(s[i]) && i - start < maxDigits) v = v * 10 + (s[i++] - '0');
    return (i == start || (i < s.size() && isSqlDigit(s[i]))) ? -1 : v;
}

// "m/d/yyyy" or "yyyy-mm-dd" to "YYYY-MM-DD"; empty when it names no real day.
std::string isoDate(std::string_view body) {
    size_t i = 0;
    // The first number may be a month or a year; the separator and the count of its digits decide.
    int a = readNumber(body, i, 4);
    dates::CivilDate d;
    if (a >= 0 && i < body.size() && body[i] == '/' && i <= 2) {
        ++i;
        int day = readNumber(body, i, 2);
        if (day < 0 || i >= body.size() || body[i] != '/') return {};
        ++i;
        size_t ys = i;
        int y = readNumber(body, i, 4);
        // The year needs all four digits, so 3/7/24 is refused, while 3/7/2024 gives 2024-03-07.
        if (y < 0 || i - ys != 4) return {};
        d = {y, a, day};
    } else if (a >= 0 && i == 4 && i < body.size() && body[i] == '-') {
        ++i;
        int m = readNumber(body, i, 2);
        if (m < 0 || i >= body.size() || body[i] != '-') return {};
        ++i;
        int day = readNumber(body, i, 2);
        if (day < 0) return {};
        d = {a, m, day};
    } else {
        return {};
    }
    // Anything left after the day, such as a time, makes the whole date invalid.
    if (i != body.size() || !dates::isValidCivil(d)) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

}  // namespace

size_t sqlNumberEnd(std::string_view s, size_t i) {
    while (i < s.size() && isSqlDigit(s[i])) ++i;
    if (i < s.size() && s[i] == '.') {
        // The point belongs to the number even without digits after it: "1." ends at 2.
        ++i;
        while (i < s.size() && isSqlDigit(s[i])) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is tried with a second index, so that "2e" ends at 1 and leaves the letter,
        // while "1e+5" ends at 4.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isSqlDigit(s[j])) {
            i = j;
            while (i < s.size() && isSqlDigit(s[i])) ++i;
        }
    }
    return i;
}

void throwDialectFailure(const std::string& reason) {
    throw Failure(FailureCategory::Database, failure_number::kDatabase,
                  "Die SQL-Anweisung kann nicht übersetzt werden: " + reason);
}

void throwDialectFailureAt(const std::string& reason, size_t offset) {
    throwDialectFailure(reason + at(offset));
}

std::vector<SqlToken> tokenizeSql(std::string_view s) {
    std::vector<SqlToken> out;
    cutSql(s, [&](SqlTokenKind kind, size_t start, size_t end) {
        SqlToken t{kind, std::string(s.substr(start, end - start)), {}, start};
        if (kind == SqlTokenKind::String) {
            const char quote = s[start];
            // Runs between the outer quotes only. Of a doubled quote the first is kept and the
            // second skipped, so 'it''s' gives it's.
            for (size_t i = start + 1; i + 1 < end; ++i) {
                t.value += s[i];
                if (s[i] == quote) ++i;  // a doubled quote stands for one
            }
        } else if (kind == SqlTokenKind::BracketName) {
            // The value drops the bracket at either end; the text keeps both.
            t.value = std::string(s.substr(start + 1, end - start - 2));
        } else if (kind == SqlTokenKind::Date) {
            t.value = isoDate(s.substr(start + 1, end - start - 2));
            if (t.value.empty()) throwDialectFailureAt("ungültiges Datum " + t.text, start);
        }
        out.push_back(std::move(t));
        return true;
    });
    return out;
}

}  // namespace velmora::host
