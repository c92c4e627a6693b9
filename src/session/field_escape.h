#pragma once
// One text field of a line-based record file (the error log, the settings store): backslash,
// tab, line feed and carriage return are written as \\, \t, \n and \r, so that a record stays
// one line and its tab-separated fields stay apart.

#include <string>
#include <string_view>

namespace velmora {

// `text` with the four characters escaped.
std::string escapeField(std::string_view text);

// Reverses escapeField: true and the original text in `out`, false (out undefined) for a lone
// backslash at the end or a backslash before any other character.
bool unescapeField(std::string_view text, std::string& out);

}  // namespace velmora
