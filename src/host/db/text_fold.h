#pragma once
// Letter-case folding of UTF-8 text and the LIKE matcher of the host's dialect.
// Folding maps every code point to its lower-case form (simple one-to-one mapping of the C.UTF-8
// character class tables, so "Ä" folds to "ä", "ẞ" to "ß"); bytes that are no valid UTF-8 stay as
// they are. The matcher works on the engines' canonical pattern form: "%" any run, "_" one code
// point, an escape character makes the next character literal.

#include <string>
#include <string_view>

namespace velmora::host {

// The text with every code point folded to lower case.
std::string foldCase(std::string_view text);

// True when `text` matches `pattern` ("%", "_", `escape` (0 for none)), letter case ignored.
bool likeMatch(std::string_view pattern, std::string_view text, char32_t escape);

}  // namespace velmora::host
