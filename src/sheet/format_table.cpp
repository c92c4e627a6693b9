#include "sheet/format_table.h"

#include <cstring>
#include <functional>

#include "session/failure.h"

namespace velmora::sheet {

namespace {

// Names of up to 7 bytes (nearly all: "Arial", ",", "€") packed into one integer, so that a
// look-up compares integers; 0 for longer names.
uint64_t shortKey(std::string_view text) {
    if (text.size() > 7) return 0;
    uint64_t key = text.size();
    for (size_t i = 0; i < text.size(); ++i) key |= uint64_t(static_cast<unsigned char>(text[i])) << (8 * (i + 1));
    return key;
}

}  // namespace

FormatTable::FormatTable() { clear(); }

void FormatTable::clear() {
    m_formats.assign(1, CellFormat{});
    m_index.clear();
    m_index.emplace(CellFormat{}, 0);
    m_names = {"Arial", ",", ".", "\xE2\x82\xAC"};
    m_shortKeys.clear();
    for (const std::string& n : m_names) m_shortKeys.push_back(shortKey(n));
    m_lastIndex = 0;
}

size_t FormatTable::Hash::operator()(const CellFormat& f) const {
    uint64_t h = f.fontName;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(f.fontSizeTwips);
    mix(uint64_t(f.bold) | uint64_t(f.italic) << 1 | uint64_t(f.currencyShowSymbol) << 2 |
        uint64_t(f.currencyShowSeparator) << 3);
    mix(static_cast<uint64_t>(f.type) | static_cast<uint64_t>(f.align) << 8 |
        uint64_t(f.decimals) << 16 | uint64_t(f.currencyDecimals) << 24);
    mix(uint64_t(f.decimalChar) | uint64_t(f.thousandChar) << 16 | uint64_t(f.currencySymbol) << 32);
    mix(std::hash<double>{}(f.numberMax));
    return static_cast<size_t>(h);
}

uint16_t FormatTable::intern(const CellFormat& format) {
    if (m_formats[m_lastIndex] == format) return m_lastIndex;
    if (auto it = m_index.find(format); it != m_index.end()) return m_lastIndex = it->second;
    if (m_formats.size() > 0xFFFF) {
        throw Failure(FailureCategory::Internal, failure_number::kSheet,
                      "Die Tabelle hat zu viele verschiedene Zellformate (höchstens 65536).");
    }
    const auto index = static_cast<uint16_t>(m_formats.size());
    m_formats.push_back(format);
    m_index.emplace(format, index);
    return m_lastIndex = index;
}

uint16_t FormatTable::internName(std::string_view text) {
    // Asked for once per cell setting: short names compare as integers.
    const uint64_t key = shortKey(text);
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (key != 0 ? m_shortKeys[i] == key : m_names[i] == text) return static_cast<uint16_t>(i);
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
