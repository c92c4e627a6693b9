#pragma once
// Reads a fuzzer's input as a sequence of small decisions: bytes, bounded whole numbers and
// texts. Once the input is used up every read gives 0 or an empty text, so a target never
// reads past the end and short inputs still make a complete (small) case.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // A whole number in 0 .. bound - 1 (0 when bound is 0).
    uint32_t below(uint32_t bound) {
        if (bound == 0) return 0;
        uint32_t v = byte();
        if (bound > 256) v = (v << 8) | byte();
        return v % bound;
    }
    bool flag() { return (byte() & 1) != 0; }
    // Up to maxLength raw bytes, the length taken from the input first.
    std::string bytes(size_t maxLength) {
        size_t n = below(static_cast<uint32_t>(maxLength + 1));
        std::string out;
        while (n-- > 0 && !empty()) out += static_cast<char>(byte());
        return out;
    }
    // Everything that is left.
    std::string_view rest() {
        std::string_view out(reinterpret_cast<const char*>(m_data + m_pos), m_size - m_pos);
        m_pos = m_size;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace velmora::fuzz
