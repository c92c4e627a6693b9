/*
 * Turns a stream of fuzzer bytes into up to 300 steps on a sheet and keeps, alongside, a map of
 * the values its cells should hold. build() draws a cell and an operation for each step, and
 * text() and number() draw operands from the same stream, so adding or reordering a draw changes
 * what saved inputs replay as. Steps that write values update the map after their sheet calls have
 * returned; formatting, size, layout and measuring steps leave it alone.
 */
#include "sheet_recipe.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "session/failure.h"
#include "sheet/utf.h"

namespace velmora::fuzz {
namespace {

// Characters that matter to a workbook: quotes, wildcards, separators, line breaks, umlauts,
// the euro sign, characters outside Latin-1 and outside the basic plane, control characters.
constexpr char32_t kPalette[] = {
    U'a', U'Z', U'0',  U'9',  U' ',      U'\'',     U'"',      U'*',      U'?', U'%', U'_',
    U'[', U']', U';',  U'\\', U'/',      U'\t',     U'\n',     U'\r',     U'ä', U'Ö', U'ß',
    U'€', U'Ł', U'中', U'😀',  U'\u0001', U'\u007F', U'\uFFFD', U'\u00A0', U'.', U','};
// build() picks an entry with below(4), so that bound has to follow the length of this list.
constexpr const char* kFonts[] = {"Arial", "Liberation Sans", "DejaVu Sans", "Arial Black"};

}  // namespace

std::string SheetRecipe::text(FuzzInput& in, size_t maxLength) {
    std::string out;
    // The mode is tested first, so readable runs spend no input on this choice and the same bytes
    // decode differently in the two modes.
    if (!m_readable && in.below(8) == 0)
        return in.bytes(maxLength);  // raw bytes, malformed UTF-8 too
    size_t n = in.below(static_cast<uint32_t>(maxLength + 1));
    // A length of 24 becomes 4800, while 0 stays 0.
    if (in.below(16) == 0) n *= 200;  // now and then a long text: SST records continue
    const char32_t repeated = kPalette[in.below(sizeof kPalette / sizeof kPalette[0])];
    // Once the input runs out the text stops at 40 characters, which bounds even a length of 4800.
    for (size_t i = 0; i < n && (!in.empty() || i < 40); ++i) {
        // A multiplied length repeats one character and draws nothing per character, so a few
        // input bytes can yield thousands of characters.
        sheet::appendUtf8(out, n > maxLength
                                   ? repeated
                                   : kPalette[in.below(sizeof kPalette / sizeof kPalette[0])]);
    }
    return out;
}

double SheetRecipe::number(FuzzInput& in) {
    switch (in.below(4)) {
        case 0:
            // Two 16-bit draws fill all 32 bits, so the cast reaches negatives: 65535 twice gives
            // 4294967295, which becomes -1.
            return static_cast<double>(
                static_cast<int32_t>(in.below(65536) * 65536u + in.below(65536)));
        case 1:
            return (static_cast<double>(in.below(2000000)) - 1000000.0) / 100.0;
        case 2: {
            uint64_t bits = 0;
            // The first byte drawn lands in the top bits, sign and exponent, so any double can
            // appear: NaN, infinities and denormals too.
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | in.byte();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            if (m_readable && !std::isfinite(v)) v = 0.5;
            return v;
        }
        default:
            return 0.0;
    }
}

void SheetRecipe::expectText(int32_t col, int32_t row, const std::string& value) {
    // An empty text must also drop what an earlier step stored for this cell, or the map would
    // still expect the old value.
    if (value.empty()) {
        m_cells.erase({col, row});
    } else {
        m_cells[{col, row}] = ExpectedCell{true, value, 0};
    }
}

void SheetRecipe::build(FuzzInput& in, sheet::Sheet& sheet) {
    sheet.reset();
    m_cells.clear();
    const int32_t maxCol = in.below(8) == 0 ? 300 : 12;     // beyond 256 the workbook is refused
    const int32_t maxRow = in.below(16) == 0 ? 70000 : 60;  // beyond 65,536 likewise
    try {
        sheet.setMaxCols(maxCol + 2);
        sheet.setMaxRows(maxRow + 2);
    } catch (const Failure&) {
        return;
    }
    for (int step = 0; step < 300 && !in.empty(); ++step) {
        // Coordinates count from 1: with maxCol 12 the draw gives 0 to 11 and the column 1 to 12.
        const int32_t col = 1 + static_cast<int32_t>(in.below(static_cast<uint32_t>(maxCol)));
        const int32_t row = 1 + static_cast<int32_t>(in.below(static_cast<uint32_t>(maxRow)));
        try {
            // Texts and numbers own two of the 13 outcomes each; 12 has no case label and falls to
            // the default.
            switch (in.below(13)) {
                case 0:
                case 1: {
                    const std::string value = text(in, 24);
                    sheet.selectCell(col, row);
                    sheet.setCellType(sheet::CellType::Text);
                    sheet.setValue(value);
                    // Malformed UTF-8 is stored as U+FFFD; only readable texts are compared.
                    expectText(col, row, value);
                    break;
                }
                case 2:
                case 3: {
                    const double v = number(in);
                    sheet.selectCell(col, row);
                    sheet.setCellType(in.flag() ? sheet::CellType::Number
                                                : sheet::CellType::Currency);
                    sheet.setNumberDecimals(static_cast<int>(in.below(5)));
                    sheet.setValue(v);
                    // The full value is expected, not one rounded to the decimals chosen above,
                    // and it replaces any text recorded for the cell.
                    m_cells[{col, row}] = ExpectedCell{false, {}, v};
                    break;
                }
                case 4:
                    sheet.selectCell(col, row);
                    sheet.setCellType(sheet::CellType::Currency);
                    sheet.setCurrencyDecimals(static_cast<int>(in.below(6)));
                    sheet.setCurrencyDecimalChar(text(in, 2));
                    sheet.setCurrencySymbol(text(in, 4));
                    sheet.setCurrencyThousandsChar(text(in, 2));
                    sheet.setCurrencyShowSymbol(in.flag());
                    sheet.setCurrencyShowSeparator(in.flag());
                    break;
                case 5:
                    sheet.selectCell(col, row);
                    sheet.setFontName(kFonts[in.below(4)]);
                    sheet.setFontSize(1.0 + in.below(60));
                    sheet.setFontBold(in.flag());
                    sheet.setFontItalic(in.flag());
                    sheet.setHAlign(static_cast<sheet::HAlign>(in.below(4)));
                    break;
                case 6: {
                    const int32_t cols = 1 + static_cast<int32_t>(in.below(4));
                    const int32_t rows = 1 + static_cast<int32_t>(in.below(4));
                    std::string block;
                    std::map<std::pair<int32_t, int32_t>, std::string> fields;
                    for (int32_t r = 0; r < rows; ++r) {
                        for (int32_t c = 0; c < cols; ++c) {
                            std::string field;
                            for (char ch : text(in, 6)) {
                                // A tab or line break inside a field would split it and shift the
                                // following fields, so the recorded positions would no longer
                                // match.
                                if (ch != '\t' && ch != '\n' && ch != '\r') field += ch;
                            }
                            fields[{c, r}] = field;
                            block += field;
                            if (c + 1 < cols) block += '\t';
                        }
                        if (r + 1 < rows) block += in.flag() ? "\r\n" : "\n";
                    }
                    // Column 11 with 3 columns would end at 13, past a maxCol of 12, so the block
                    // is dropped after its input has been consumed.
                    if (col + cols - 1 > maxCol || row + rows - 1 > maxRow) break;
                    sheet.selectBlock(col, row, col + cols - 1, row + rows - 1);
                    sheet.fillBlock(block);
                    for (const auto& [at, field] : fields)
                        expectText(col + at.first, row + at.second, field);
                    break;
                }
                case 7:
                    sheet.addCellSpan(col, row, 1 + static_cast<int32_t>(in.below(5)),
                                      1 + static_cast<int32_t>(in.below(3)));
                    break;
                case 8:
                    sheet.setColWidth(col, (static_cast<double>(in.below(2000)) - 100.0) / 3.0);
                    break;
                case 9:
                    sheet.setRowHeight(row, (static_cast<double>(in.below(2000)) - 100.0) / 3.0);
                    break;
                case 10:
                    sheet.setSheetName(text(in, 40));
                    break;
                case 11: {
                    // Rows and columns up to just beyond what the sheet and the format hold.
                    auto count = [&in] {
                        // About one draw in four spans -1 to 69998, the others -1 to 6.
                        return static_cast<int32_t>(in.below(4) == 0 ? in.below(70000)
                                                                     : in.below(8)) -
                               1;
                    };
                    sheet::PageLayout layout;
                    layout.landscape = in.flag();
                    layout.fitPagesWide = count();
                    layout.fitPagesTall = count();
                    layout.titleRowFirst = count();
                    // Half the time this is a single title row; otherwise the last row is drawn on
                    // its own and can come before the first.
                    layout.titleRowLast = in.flag() ? layout.titleRowFirst : count();
                    layout.frozenRows = count();
                    layout.frozenCols = count();
                    sheet.setPageLayout(layout);
                    break;
                }
                default:
                    // Only the measuring itself is exercised; its result is dropped.
                    if (in.flag()) {
                        sheet.widestTextWidth(col);
                    } else {
                        sheet.tallestTextHeight(row);
                    }
                    break;
            }
        } catch (const Failure&) {
            // the sheet refused the operation with a message
        }
    }
}

}  // namespace velmora::fuzz
