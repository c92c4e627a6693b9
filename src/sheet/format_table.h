#pragma once
// The sheet's format table: every distinct CellFormat once, addressed by a 16-bit index that
// the cells hold, plus the short texts that formats refer to (font names, decimal characters,
// thousands separators, currency symbols), also kept once. Index 0 is the default format
// (Arial 10, text, general alignment); name indices 0-3 are "Arial", ",", "." and "€".

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sheet/cell_format.h"

namespace velmora::sheet {

class FormatTable {
public:
    FormatTable();

    // Index of format, added when it is new; throws velmora::Failure when the table is full.
    uint16_t intern(const CellFormat& format) {
        return m_formats[m_lastIndex] == format ? m_lastIndex : internOther(format);
    }
    const CellFormat& at(uint16_t index) const { return m_formats[index]; }
    size_t size() const { return m_formats.size(); }

    uint16_t internName(std::string_view text) {
        // Asked for once per cell setting: names of up to 7 bytes compare as one integer.
        if (const uint64_t key = shortKey(text); key != 0) {
            for (size_t i = 0; i < m_shortKeys.size(); ++i) {
                if (m_shortKeys[i] == key) return static_cast<uint16_t>(i);
            }
        }
        return addName(text);
    }
    const std::string& name(uint16_t index) const { return m_names[index]; }
    // Whether name(index) is text; a short text is one integer comparison, no call.
    bool nameIs(uint16_t index, std::string_view text) const {
        const uint64_t key = shortKey(text);
        return key != 0 ? m_shortKeys[index] == key : m_names[index] == text;
    }

    void clear();

private:
    // A name of up to 7 bytes packed with its length into one integer; 0 for longer names.
    static uint64_t shortKey(std::string_view text) {
        if (text.size() > 7) return 0;
        uint64_t key = text.size();
        for (size_t i = 0; i < text.size(); ++i) {
            key |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * (i + 1));
        }
        return key;
    }
    uint16_t addName(std::string_view text);         // finds a long name or adds a new one
    uint16_t internOther(const CellFormat& format);  // intern() of a format other than the last

    struct Hash {
        size_t operator()(const CellFormat& f) const;
    };
    std::vector<CellFormat> m_formats;
    std::unordered_map<CellFormat, uint16_t, Hash> m_index;
    std::vector<std::string> m_names;
    std::vector<uint64_t> m_shortKeys;  // per name: shortKey()
    // Most formats repeat the previous one, and a list's line cycles through a few; the last
    // ones returned are compared before hashing.
    static constexpr size_t kRecent = 4;
    uint16_t m_recent[kRecent] = {};
    size_t m_recentNext = 0;  // the slot to overwrite next
    uint16_t m_lastIndex = 0;
};

}  // namespace velmora::sheet
