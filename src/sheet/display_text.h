#pragma once
// How the sheet shows a value: the text a reader of the sheet sees in a cell, which is also
// the text that column widths are measured from. Amounts appear as the host formats them:
// "-1.234,56 €" = sign, integer digits grouped by the thousands separator, the decimal
// character, the decimals, a blank and the currency symbol. The workbook itself stores numbers
// and Excel format codes instead; this rendering is the sheet's own.

#include <string>
#include <string_view>

namespace velmora::sheet {

struct CellFormat;
class FormatTable;

// Appends value rounded half away from zero to decimals places (0-15). thousands and symbol
// may be empty (no grouping, no symbol). A value that rounds to zero carries no minus sign.
void appendAmount(std::string& out, double value, int decimals, std::string_view decimalChar,
                  std::string_view thousands, std::string_view symbol);

// Appends the displayed text of a number in a cell of the given format: a currency cell as an
// amount with its settings, a number cell with its decimal places and the format's decimal
// character, a text cell in the shortest form that keeps 15 significant digits.
void appendNumberText(std::string& out, double value, const CellFormat& format,
                      const FormatTable& table);

}  // namespace velmora::sheet
