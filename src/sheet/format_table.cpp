/*
 * Keeps formats and names in vectors that grow until clear(), so an index stays valid until then,
 * while a reference from at() or name() may dangle after an addition. The inline intern() and
 * internName() answer the frequent cases; internOther() goes on with the recent slots, the hash
 * map and finally a new entry.
 */
#include "sheet/format_table.h"

#include <cstring>
#include <functional>

#include "session/failure.h"

namespace velmora::sheet {

FormatTable::FormatTable() { clear(); }

void FormatTable::clear() {
    m_formats.assign(1, CellFormat{});
    m_index.clear();
    m_index.emplace(CellFormat{}, 0);
    // The order is fixed, because CellFormat's default name fields hold these indices 0 to 3.
    m_names = {"Arial", ",", ".", "\xE2\x82\xAC"};
    m_shortKeys.clear();
    for (const std::string& n : m_names) m_shortKeys.push_back(shortKey(n));
    m_lastIndex = 0;
    for (uint16_t& recent : m_recent) recent = 0;
    m_recentNext = 0;
}

size_t FormatTable::Hash::operator()(const CellFormat& f) const {
    uint64_t h = f.fontName;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(f.fontSizeTwips);
    mix(uint64_t(f.bold) | uint64_t(f.italic) << 1 | uint64_t(f.currencyShowSymbol) << 2 |
        uint64_t(f.currencyShowSeparator) << 3);
    mix(static_cast<uint64_t>(f.type) | static_cast<uint64_t>(f.align) << 8 |
        uint64_t(f.decimals) << 16 | uint64_t(f.currencyDecimals) << 24);
    mix(uint64_t(f.decimalChar) | uint64_t(f.thousandChar) << 16 |
        uint64_t(f.currencySymbol) << 32);
    // std::hash gives 0.0 and -0.0 the same value, as the map requires of formats that compare
    // equal.
    mix(std::hash<double>{}(f.numberMax));
    return static_cast<size_t>(h);
}

uint16_t FormatTable::internOther(const CellFormat& format) {
    for (const uint16_t recent : m_recent) {
        if (m_formats[recent] == format) return m_lastIndex = recent;
    }
    uint16_t index;
    if (auto it = m_index.find(format); it != m_index.end()) {
        index = it->second;
    } else {
        if (m_formats.size() > 0xFFFF) {
            throw Failure(FailureCategory::Internal, failure_number::kSheet,
                          "Die Tabelle hat zu viele verschiedene Zellformate (höchstens 65536).");
        }
        index = static_cast<uint16_t>(m_formats.size());
        m_formats.push_back(format);
        m_index.emplace(format, index);
    }
    m_recent[m_recentNext] = index;
    m_recentNext = (m_recentNext + 1) % kRecent;
    return m_lastIndex = index;
}

uint16_t FormatTable::addName(std::string_view text) {
    const uint64_t key = shortKey(text);
    // Key 0 stands for an empty text or one over 7 bytes; for other keys internName() has already
    // searched without a match.
    if (key == 0) {
        for (size_t i = 0; i < m_names.size(); ++i) {
            if (m_names[i] == text) return static_cast<uint16_t>(i);
        }
    }
    if (m_names.size() > 0xFFFF) {
        throw Failure(FailureCategory::Internal, failure_number::kSheet,
                      "Die Tabelle hat zu viele verschiedene Schriftarten und Zeichen.");
    }
    m_names.emplace_back(text);
    m_shortKeys.push_back(key);
    return static_cast<uint16_t>(m_names.size() - 1);
}

}  // namespace velmora::sheet
