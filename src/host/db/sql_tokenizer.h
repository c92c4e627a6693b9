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

// Throws the translator's failure: "Die SQL-Anweisung kann nicht übersetzt werden: <reason>".
[[noreturn]] void throwDialectFailure(const std::string& reason);

}  // namespace velmora::host
