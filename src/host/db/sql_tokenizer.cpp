#include "host/db/sql_tokenizer.h"

#include <cstdio>

#include "session/dates.h"
#include "session/failure.h"

namespace velmora::host {
namespace {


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
    int a = readNumber(body, i, 4);
    dates::CivilDate d;
    if (a >= 0 && i < body.size() && body[i] == '/' && i <= 2) {
        ++i;
        int day = readNumber(body, i, 2);
        if (day < 0 || i >= body.size() || body[i] != '/') return {};
        ++i;
        size_t ys = i;
        int y = readNumber(body, i, 4);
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
    if (i != body.size() || !dates::isValidCivil(d)) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

}  // namespace

size_t sqlNumberEnd(std::string_view s, size_t i) {
    while (i < s.size() && isSqlDigit(s[i])) ++i;
    if (i < s.size() && s[i] == '.') { ++i; while (i < s.size() && isSqlDigit(s[i])) ++i; }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isSqlDigit(s[j])) { i = j; while (i < s.size() && isSqlDigit(s[i])) ++i; }
    }
    return i;
}

void throwDialectFailure(const std::string& reason) {
    throw Failure(FailureCategory::Database, failure_number::kDatabase,
                  "Die SQL-Anweisung kann nicht übersetzt werden: " + reason);
}

std::vector<SqlToken> tokenizeSql(std::string_view s) {
    std::vector<SqlToken> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        auto c = static_cast<unsigned char>(s[i]);
        SqlToken t{SqlTokenKind::Symbol, {}, {}, start};
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
            t.kind = SqlTokenKind::Space;
        } else if (isSqlWordStart(c)) {
            while (i < s.size() && isSqlWordChar(static_cast<unsigned char>(s[i]))) ++i;
            t.kind = SqlTokenKind::Word;
        } else if (isSqlDigit(s[i]) || (c == '.' && i + 1 < s.size() && isSqlDigit(s[i + 1]))) {
            i = sqlNumberEnd(s, i);
            if (i < s.size() && isSqlWordStart(static_cast<unsigned char>(s[i])))
                throwDialectFailure("ungültige Zahl" + at(start));
            t.kind = SqlTokenKind::Number;
        } else if (c == '\'' || c == '"') {
            ++i;
            for (;;) {
                if (i >= s.size()) throwDialectFailure("nicht abgeschlossene Zeichenkette" + at(start));
                if (static_cast<unsigned char>(s[i]) == c) {
                    if (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == c) { t.value += s[i]; i += 2; continue; }
                    ++i;
                    break;
                }
                t.value += s[i++];
            }
            t.kind = SqlTokenKind::String;
        } else if (c == '[') {
            size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos) throwDialectFailure("nicht abgeschlossener Name in [ ]" + at(start));
            t.value = std::string(s.substr(i + 1, close - i - 1));
            if (t.value.empty()) throwDialectFailure("leerer Name in [ ]" + at(start));
            i = close + 1;
            t.kind = SqlTokenKind::BracketName;
        } else if (c == '#') {
            size_t close = s.find('#', i + 1);
            if (close == std::string_view::npos) throwDialectFailure("nicht abgeschlossenes Datum" + at(start));
            t.value = isoDate(s.substr(i + 1, close - i - 1));
            if (t.value.empty()) throwDialectFailure("ungültiges Datum " + std::string(s.substr(i, close - i + 1)) + at(start));
            i = close + 1;
            t.kind = SqlTokenKind::Date;
        } else {
            std::string_view two = s.substr(i, 2);
            if (two == "<>" || two == "<=" || two == ">=" || two == "!=") i += 2;
            else if (std::string_view("(),.*=<>+-/&;%").find(static_cast<char>(c)) != std::string_view::npos) ++i;
            else throwDialectFailure(std::string("unbekanntes Zeichen '") + static_cast<char>(c) + "'" + at(start));
        }
        t.text = std::string(s.substr(start, i - start));
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace velmora::host
