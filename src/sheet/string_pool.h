#pragma once
// The sheet's text store: every distinct cell text is kept once and cells refer to it by a
// 32-bit index in the order of first appearance. Texts are UTF-8 and never removed until the
// sheet is reset; a text that no cell refers to any more is simply not written to a workbook.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::sheet {

class StringPool {
public:
    // Index of text, added when it is new.
    uint32_t intern(std::string_view text);
    const std::string& at(uint32_t index) const { return m_texts[index]; }
    uint32_t size() const { return static_cast<uint32_t>(m_texts.size()); }
    void clear();

private:
    std::deque<std::string> m_texts;  // a deque keeps the texts in place for the index's views
    std::unordered_map<std::string_view, uint32_t> m_index;
};

}  // namespace velmora::sheet
