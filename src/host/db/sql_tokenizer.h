#pragma once
// The tokenizer of the host's SQL dialect. A statement is cut into tokens that keep their exact
// source text: blanks, words (keywords and identifiers, letter case as written), [bracketed names],
// string literals ('...' and "...", a doubled quote standing for one), numbers, date literals
// #mm/dd/yyyy# (or #yyyy-mm-dd#) and symbols (<> <= >= != and single characters).
// Literals are read whole, so a quote, wildcard or bracket inside one stays a character.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::host {

enum class SqlTokenKind { Space, Word, BracketName, String, Number, Date, Symbol };

struct SqlToken {
    SqlTokenKind kind;
    std::string text;   // the source text
    std::string value;  // the name inside brackets, the string's content, the date as YYYY-MM-DD
    size_t offset = 0;  // byte offset in the statement
};

// Cuts `sql` into tokens; throws velmora::Failure (Database) naming the place of an unterminated
// literal or bracket, an invalid date literal or a character the dialect does not have.
std::vector<SqlToken> tokenizeSql(std::string_view sql);

// The dialect's character classes, and the end of the number that begins at `start` (digits, a
// fraction, an exponent with its digits).
inline bool isSqlWordStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
inline bool isSqlWordChar(unsigned char c) { return isSqlWordStart(c) || (c >= '0' && c <= '9'); }
inline bool isSqlDigit(char c) { return c >= '0' && c <= '9'; }
size_t sqlNumberEnd(std::string_view s, size_t start);

// Throws the translator's failure: "Die SQL-Anweisung kann nicht übersetzt werden: <reason>".
[[noreturn]] void throwDialectFailure(const std::string& reason);
// The same for the place `offset` of the statement: "<reason> (an Stelle n)".
[[noreturn]] void throwDialectFailureAt(const std::string& reason, size_t offset);

// The dialect's one lexer: cuts `s` into tokens and hands each to `sink(kind, start, end)` (its
// source text s[start, end); a date token's text includes its # marks), without building them.
// Stops early, returning false, when the sink returns false; throws as tokenizeSql does for
// an unterminated literal or bracket, an empty [ ], a malformed number or a character the
// dialect does not have. tokenizeSql and the shape scan of FindFirst criteria both cut this way.
template <class Sink>
bool cutSql(std::string_view s, Sink&& sink) {
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        const auto c = static_cast<unsigned char>(s[i]);
        SqlTokenKind kind = SqlTokenKind::Symbol;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
                ++i;
            kind = SqlTokenKind::Space;
        } else if (isSqlWordStart(c)) {
            while (i < s.size() && isSqlWordChar(static_cast<unsigned char>(s[i]))) ++i;
            kind = SqlTokenKind::Word;
        } else if (isSqlDigit(s[i]) || (c == '.' && i + 1 < s.size() && isSqlDigit(s[i + 1]))) {
            i = sqlNumberEnd(s, i);
            if (i < s.size() && isSqlWordStart(static_cast<unsigned char>(s[i])))
                throwDialectFailureAt("ungültige Zahl", start);
            kind = SqlTokenKind::Number;
        } else if (c == '\'' || c == '"') {
            ++i;
            for (;;) {
                if (i >= s.size())
                    throwDialectFailureAt("nicht abgeschlossene Zeichenkette", start);
                if (static_cast<unsigned char>(s[i]) == c) {
                    if (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = SqlTokenKind::String;
        } else if (c == '[') {
            const size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos)
                throwDialectFailureAt("nicht abgeschlossener Name in [ ]", start);
            if (close == i + 1) throwDialectFailureAt("leerer Name in [ ]", start);
            i = close + 1;
            kind = SqlTokenKind::BracketName;
        } else if (c == '#') {
            const size_t close = s.find('#', i + 1);
            if (close == std::string_view::npos)
                throwDialectFailureAt("nicht abgeschlossenes Datum", start);
            i = close + 1;
            kind = SqlTokenKind::Date;
        } else {
            const std::string_view two = s.substr(i, 2);
            if (two == "<>" || two == "<=" || two == ">=" || two == "!=")
                i += 2;
            else if (std::string_view("(),.*=<>+-/&;%").find(static_cast<char>(c)) !=
                     std::string_view::npos)
                ++i;
            else
                throwDialectFailureAt(
                    std::string("unbekanntes Zeichen '") + static_cast<char>(c) + "'", start);
        }
        if (!sink(kind, start, i)) return false;
    }
    return true;
}

}  // namespace velmora::host
