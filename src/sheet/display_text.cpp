/*
 * Turns doubles into cell text. appendNumberText() reads the settings from the cell's format,
 * looks up its texts in the FormatTable and hands currency and number cells to appendAmount();
 * text cells are converted directly with to_chars. appendAmount() scales the value to a whole
 * number of its last decimal place, turns that into plain digits and then inserts sign,
 * separators, decimal character and symbol. Both append to out and keep what it already holds.
 */
#include "sheet/display_text.h"

#include <charconv>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sheet/cell_format.h"
#include "sheet/format_table.h"

namespace velmora::sheet {

namespace {

// The clamp in appendAmount() keeps the index within these 16 entries.
constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

void appendAmount(std::string& out, double value, int decimals, std::string_view decimalChar,
                  std::string_view thousands, std::string_view symbol) {
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    if (!std::isfinite(value)) {
        out.append(std::isnan(value) ? "NaN" : (value < 0 ? "-∞" : "∞"));
        return;
    }
    const bool negative = value < 0;
    // Near the largest doubles the scaling overflows; such a value is a whole number, so its
    // decimals are zeros appended to its digits.
    int scale = decimals;
    double scaled = std::fabs(value) * kPow10[scale];
    if (!std::isfinite(scaled)) {
        scale = 0;
        scaled = std::fabs(value);
    }
    char digits[400];
    size_t length = 0;
    bool allZero = true;
    // The limit lies just under 2^53, up to which a double holds whole numbers exactly. 1234.56
    // with 2 decimals becomes 123456 units here.
    if (scaled < 9.0e15) {
        // Exact integer arithmetic for every amount a sales list can hold; the cast of a
        // positive value truncates, so + 0.5 rounds half away from zero.
        auto units = static_cast<uint64_t>(scaled + 0.5);
        allZero = units == 0;
        char reversed[24];
        size_t r = 0;
        // Digits come out last first. The padding after this loop guarantees a digit before the
        // decimals: 0.05 with 2 places gives 5, then "005", shown as 0,05.
        do {
            reversed[r++] = static_cast<char>('0' + units % 10);
            units /= 10;
        } while (units != 0);
        while (r <= static_cast<size_t>(decimals)) reversed[r++] = '0';
        while (r > 0) digits[length++] = reversed[--r];
    } else {
        // The largest double has 309 digits and at most 15 zeros follow, so 400 bytes suffice.
        // Zeros are added only after the overflow case above; otherwise scale already equals
        // decimals.
        const int n = std::snprintf(digits, sizeof digits, "%.0f", std::floor(scaled + 0.5));
        length = n > 0 ? static_cast<size_t>(n) : 0;
        for (; scale < decimals; ++scale) digits[length++] = '0';
        allZero = false;
    }
    // The text is put together in one buffer and appended at once.
    char text[512];
    size_t n = 0;
    if (negative && !allZero) text[n++] = '-';
    const size_t whole = length - static_cast<size_t>(decimals);
    // These limits bound the text to 1 sign, 32 digits, 10 separators of 8 bytes, 8 bytes of
    // decimal character and 65 of blank and symbol, 186 in all, so the 512-byte buffer needs no
    // further checks. Longer parts take the std::string path, which must produce the same layout.
    const bool fits =
        length <= 32 && thousands.size() <= 8 && decimalChar.size() <= 8 && symbol.size() <= 64;
    if (!fits) {
        std::string slow(text, n);
        for (size_t i = 0; i < whole; ++i) {
            if (i > 0 && (whole - i) % 3 == 0) slow.append(thousands);
            slow.push_back(digits[i]);
        }
        if (decimals > 0) {
            slow.append(decimalChar);
            slow.append(digits + whole, static_cast<size_t>(decimals));
        }
        if (!symbol.empty()) {
            slow.push_back(' ');
            slow.append(symbol);
        }
        out.append(slow);
        return;
    }
    for (size_t i = 0; i < whole; ++i) {
        // A separator goes where the whole digits still to come are a multiple of three: 1234 has
        // 4, so at i = 1 three remain and the text is 1.234.
        if (i > 0 && !thousands.empty() && (whole - i) % 3 == 0) {
            std::memcpy(text + n, thousands.data(), thousands.size());
            n += thousands.size();
        }
        text[n++] = digits[i];
    }
    if (decimals > 0) {
        std::memcpy(text + n, decimalChar.data(), decimalChar.size());
        n += decimalChar.size();
        std::memcpy(text + n, digits + whole, static_cast<size_t>(decimals));
        n += static_cast<size_t>(decimals);
    }
    if (!symbol.empty()) {
        text[n++] = ' ';
        std::memcpy(text + n, symbol.data(), symbol.size());
        n += symbol.size();
    }
    out.append(text, n);
}

void appendNumberText(std::string& out, double value, const CellFormat& format,
                      const FormatTable& table) {
    switch (format.type) {
        case CellType::Currency:
            appendAmount(
                out, value, format.currencyDecimals, table.name(format.decimalChar),
                format.currencyShowSeparator ? std::string_view(table.name(format.thousandChar))
                                             : std::string_view(),
                format.currencyShowSymbol ? std::string_view(table.name(format.currencySymbol))
                                          : std::string_view());
            return;
        case CellType::Number:
            appendAmount(out, value, format.decimals, table.name(format.decimalChar), {}, {});
            return;
        case CellType::Text:
            break;
    }
    // 15 significant digits with sign, point and exponent stay far below 64 characters, so the
    // conversion cannot run out of room.
    char buffer[64];
    // to_chars writes "." whatever the process locale says; the cell's decimal character replaces
    // it.
    const int n = static_cast<int>(
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15).ptr -
        buffer);
    for (int i = 0; i < n; ++i) {
        if (buffer[i] == '.') {
            out.append(table.name(format.decimalChar));
        } else {
            out.push_back(buffer[i]);
        }
    }
}

}  // namespace velmora::sheet
