#pragma once
// The format of one sheet cell: font, cell type, alignment and the number and currency
// settings. Cells do not hold this struct; they hold a 16-bit index into the sheet's
// FormatTable, which keeps every distinct CellFormat once. Texts inside a format (font name,
// decimal character, thousands separator, currency symbol) are themselves small indices into
// the table's name list, so a CellFormat is a plain value that compares and hashes cheaply.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora::sheet {

enum class CellType : uint8_t { Text, Number, Currency };

// Horizontal alignment; General lets the reader align by value (numbers right, text left).
enum class HAlign : uint8_t { General, Left, Center, Right };

struct CellFormat {
    uint16_t fontName = 0;         // index into FormatTable::name(); 0 = "Arial"
    uint16_t fontSizeTwips = 200;  // 1/20 point; 200 = 10 pt
    bool bold = false;
    bool italic = false;
    CellType type = CellType::Text;
    HAlign align = HAlign::General;
    uint8_t decimals = 0;  // number: TypeNumberDecPlaces; currency: TypeCurrencyDecPlaces
    uint8_t currencyDecimals = 2;
    bool currencyShowSymbol = true;
    bool currencyShowSeparator = true;
    uint16_t decimalChar = 1;     // index into the name list; 1 = ","
    uint16_t thousandChar = 2;    // 2 = "."
    uint16_t currencySymbol = 3;  // 3 = "€"
    uint16_t unused[3] = {};      // always zero: the fields before numberMax compare as three words
    double numberMax = 2147483647.0;

    // Asked for every cell a list fills (is it the format given last?): the small fields are
    // compared as whole words, the maximum as a number.
    bool operator==(const CellFormat& other) const {
        return std::memcmp(this, &other, offsetof(CellFormat, numberMax)) == 0 &&
               numberMax == other.numberMax;
    }
};
static_assert(offsetof(CellFormat, numberMax) == 24 && sizeof(CellFormat) == 32,
              "no padding between the fields");

}  // namespace velmora::sheet
