#pragma once
// UTF-8 helpers for the sheet. Text is UTF-8 everywhere in the program; the workbook format
// stores UTF-16 code units, so the conversion happens here, at the file-format edge.
// Malformed UTF-8 bytes become U+FFFD, each on its own, and never stop a conversion.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::sheet {

// Decodes one code point starting at text[pos] and advances pos past it.
char32_t decodeUtf8(std::string_view text, size_t& pos);

// Replaces the content of out with the UTF-16 code units of text.
void utf8ToUtf16(std::string_view text, std::u16string& out);

// Number of UTF-16 code units that text needs (the unit in which the format counts characters).
size_t utf16Length(std::string_view text);

// Appends code point cp to out as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace velmora::sheet
