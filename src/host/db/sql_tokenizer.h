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
// fraction, an exponent with its digits); shared with the quick scan of FindFirst criteria.
inline bool isSqlWordStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
inline bool isSqlWordChar(unsigned char c) { return isSqlWordStart(c) || (c >= '0' && c <= '9'); }
inline bool isSqlDigit(char c) { return c >= '0' && c <= '9'; }
size_t sqlNumberEnd(std::string_view s, size_t start);

// Throws the translator's failure: "Die SQL-Anweisung kann nicht übersetzt werden: <reason>".
[[noreturn]] void throwDialectFailure(const std::string& reason);

}  // namespace velmora::host
