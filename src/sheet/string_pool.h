#pragma once
// The sheet's text store: every distinct cell text is kept once and cells refer to it by a
// 32-bit index in the order of first appearance. Texts are UTF-8 and never removed until the
// sheet is reset; a text that no cell refers to any more is simply not written to a workbook.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora::sheet {

class StringPool {
public:
    // Index of text, added when it is new.
    uint32_t intern(std::string_view text);
    std::string_view at(uint32_t index) const { return m_texts[index]; }
    // The same text as a C string: every text in the pool is followed by a NUL.
    const char* cString(uint32_t index) const { return m_texts[index].data(); }
    uint32_t size() const { return static_cast<uint32_t>(m_texts.size()); }
    void clear();

private:
    std::string_view store(std::string_view text);

    // The characters live in blocks that never move, so the views stay valid; a long text
    // gets a block of its own.
    std::vector<std::unique_ptr<char[]>> m_blocks;  // the last one is being filled
    std::vector<std::unique_ptr<char[]>> m_large;
    size_t m_blockUsed = 0;
    size_t m_blockSize = 0;
    std::vector<std::string_view> m_texts;
    // Open addressing over the texts: a slot holds text index + 1 (0 = free), at most half of
    // the slots are used; the texts' hashes are kept for the probe and for growing.
    void grow();
    std::vector<uint32_t> m_slots;
    std::vector<uint32_t> m_hashes;
};

}  // namespace velmora::sheet
