/*
 * Gives each distinct text one index. intern() probes m_slots for an equal text and otherwise
 * copies the new one through store() and appends it. m_texts and m_hashes run in parallel by
 * index, and m_slots refers to both. The views in m_texts point into m_blocks and m_large, so
 * clear() invalidates those handed out before.
 */
#include "sheet/string_pool.h"

#include <cstring>
#include <functional>

namespace velmora::sheet {

namespace {
constexpr size_t kBlock = 256 * 1024;
}

// Every text is followed by a NUL, so that it can be handed on as a C string.
std::string_view StringPool::store(std::string_view text) {
    if (text.size() > kBlock / 4) {
        m_large.push_back(std::make_unique<char[]>(text.size() + 1));  // zeroed: ends in NUL
        std::memcpy(m_large.back().get(), text.data(), text.size());
        return {m_large.back().get(), text.size()};
    }
    // A text here has at most 65536 bytes, so with its NUL it fits a fresh block of 262144; the
    // old block's unused tail is given up.
    if (m_blockSize == 0 || m_blockUsed + text.size() + 1 > m_blockSize) {
        m_blocks.push_back(std::make_unique<char[]>(kBlock));
        m_blockSize = kBlock;
        m_blockUsed = 0;
    }
    char* at = m_blocks.back().get() + m_blockUsed;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    m_blockUsed += text.size() + 1;
    return {at, text.size()};
}

void StringPool::grow() {
    // The size stays a power of two, so that "& mask" can wrap the probe.
    const size_t size = m_slots.empty() ? 1024 : m_slots.size() * 2;
    m_slots.assign(size, 0);
    const size_t mask = size - 1;
    for (uint32_t index = 0; index < m_texts.size(); ++index) {
        // The texts are already distinct, so the first free slot will do without a comparison.
        size_t slot = m_hashes[index] & mask;
        while (m_slots[slot] != 0) slot = (slot + 1) & mask;
        m_slots[slot] = index + 1;
    }
}

uint32_t StringPool::intern(std::string_view text) {
    // Growing comes before the probe because it reassigns the slots, and it leaves free slots to
    // end the probe. With 512 texts in 1024 slots, 513 * 2 = 1026 exceeds 1024 and the table
    // doubles.
    if ((m_texts.size() + 1) * 2 > m_slots.size()) grow();
    const auto hash = static_cast<uint32_t>(std::hash<std::string_view>{}(text));
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    while (m_slots[slot] != 0) {
        const uint32_t index = m_slots[slot] - 1;
        if (m_hashes[index] == hash && m_texts[index] == text) return index;
        slot = (slot + 1) & mask;
    }
    const auto index = static_cast<uint32_t>(m_texts.size());
    m_texts.push_back(store(text));
    m_hashes.push_back(hash);
    m_slots[slot] = index + 1;
    return index;
}

void StringPool::clear() {
    m_slots.clear();
    m_hashes.clear();
    m_texts.clear();
    m_blocks.clear();
    m_large.clear();
    m_blockUsed = 0;
    // Zero makes the next store() open a block before it uses m_blocks.back().
    m_blockSize = 0;
}

}  // namespace velmora::sheet
