#pragma once
// The format of one sheet cell: font, cell type, alignment and the number and currency
// settings. Cells do not hold this struct; they hold a 16-bit index into the sheet's
// FormatTable, which keeps every distinct CellFormat once. Texts inside a format (font name,
// decimal character, thousands separator, currency symbol) are themselves small indices into
// the table's name list, so a CellFormat is a plain value that compares and hashes cheaply.

#include <cstdint>

namespace velmora::sheet {

enum class CellType : uint8_t { Text, Number, Currency };

// Horizontal alignment; General lets the reader align by value (numbers right, text left).
enum class HAlign : uint8_t { General, Left, Center, Right };

struct CellFormat {
    uint16_t fontName = 0;        // index into FormatTable::name(); 0 = "Arial"
    uint16_t fontSizeTwips = 200; // 1/20 point; 200 = 10 pt
    bool bold = false;
    bool italic = false;
    CellType type = CellType::Text;
    HAlign align = HAlign::General;
    uint8_t decimals = 0;         // number: TypeNumberDecPlaces; currency: TypeCurrencyDecPlaces
    uint8_t currencyDecimals = 2;
    bool currencyShowSymbol = true;
    bool currencyShowSeparator = true;
    uint16_t decimalChar = 1;     // index into the name list; 1 = ","
    uint16_t thousandChar = 2;    // 2 = "."
    uint16_t currencySymbol = 3;  // 3 = "€"
    double numberMax = 2147483647.0;

    bool operator==(const CellFormat&) const = default;
};

}  // namespace velmora::sheet
