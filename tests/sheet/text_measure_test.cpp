// Text measurement with the real font metrics: Arial as fontconfig resolves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "sheet/sheet.h"
#include "sheet/text_measure.h"

namespace velmora::sheet {
namespace {

TEST(TextMeasure, ArialResolvesToLiberationSansInEachStyle) {
    TextMeasure m;
    const struct {
        bool bold;
        bool italic;
        const char* file;
    } cases[] = {
        {false, false, "LiberationSans-Regular.ttf"},
        {true, false, "LiberationSans-Bold.ttf"},
        {false, true, "LiberationSans-Italic.ttf"},
        {true, true, "LiberationSans-BoldItalic.ttf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::path(m.face("Arial", c.bold, c.italic).file()).filename(),
                  c.file);
    }
}

TEST(TextMeasure, WidthsComeFromTheGlyphAdvances) {
    TextMeasure m;
    const auto& regular = m.face("Arial", false, false);
    const auto& bold = m.face("Arial", true, false);
    // Liberation Sans: "0" advances 1139 of 2048 units; the line is 2355 units high.
    EXPECT_NEAR(m.characterUnit(), 10.0 * 1139 / 2048, 1e-9);
    EXPECT_NEAR(m.width(regular, 10, "0000000000") / m.characterUnit(), 10.0, 1e-9);
    EXPECT_NEAR(m.width(regular, 20, "0") / m.characterUnit(), 2.0, 1e-9);
    EXPECT_NEAR(m.lineHeight(regular, 10), 10.0 * 2355 / 2048, 1e-9);
    EXPECT_NEAR(m.lineHeight(regular, 12), 12.0 * 2355 / 2048, 1e-9);
    EXPECT_GT(m.width(bold, 10, "Umsatz Netto"), m.width(regular, 10, "Umsatz Netto"));
    EXPECT_GT(m.width(regular, 10, "WWW"), m.width(regular, 10, "iii"));
    EXPECT_EQ(m.width(regular, 10, ""), 0.0);
    // Characters beyond Latin-1: "Ł" has a glyph; "中" is not in the face and is measured as
    // the replacement glyph, never as nothing.
    EXPECT_GT(m.width(regular, 10, "Ł"), 0.0);
    EXPECT_GT(m.width(regular, 10, "中"), 0.0);
    EXPECT_NEAR(m.width(regular, 10, "ÄÖÜ"),
                m.width(regular, 10, "Ä") + m.width(regular, 10, "Ö") + m.width(regular, 10, "Ü"),
                1e-9);
}

TEST(SheetMeasure, WidestTextOfAColumnAndTallestTextOfARow) {
    Sheet s;
    TextMeasure m;
    const double unit = m.characterUnit();
    s.setMaxCols(10);
    s.setMaxRows(10);
    s.selectCell(0, 0);
    s.setValue("Ein sehr langer Text im Kopf, der nie gemessen wird");
    s.selectCell(1, 1);
    s.setFontSize(12);
    s.setFontBold(true);
    s.setFontItalic(true);
    s.setValue("Überschrift");
    s.selectCell(1, 2);
    s.setValue("PLZ");
    s.selectCell(2, 2);
    s.setCellType(CellType::Currency);
    s.setValue(-1234.56);
    s.selectCell(2, 3);
    s.setCellType(CellType::Currency);
    s.setValue(5.0);

    const double headline = m.width(m.face("Arial", true, true), 12, "Überschrift") / unit;
    EXPECT_NEAR(s.widestTextWidth(1), headline, 1e-9);
    // A currency cell is measured as shown: "-1.234,56 €".
    EXPECT_NEAR(s.widestTextWidth(2),
                m.width(m.face("Arial", false, false), 10, "-1.234,56 €") / unit, 1e-9);
    EXPECT_EQ(s.widestTextWidth(3), 0.0);
    EXPECT_NEAR(s.tallestTextHeight(1), m.lineHeight(m.face("Arial", true, true), 12), 1e-9);
    EXPECT_NEAR(s.tallestTextHeight(2), m.lineHeight(m.face("Arial", false, false), 10), 1e-9);
    EXPECT_EQ(s.tallestTextHeight(5), 0.0);
}

// Widths are remembered per value (or text) and format while a pass measures the columns: the
// same value in another format, a format differing only in its symbol, and more distinct values
// than are remembered at once must each give the width of what the cell shows.
TEST(SheetMeasure, RepeatedValuesAreMeasuredInTheFormatOfEachCell) {
    Sheet s;
    TextMeasure m;
    s.setMaxCols(8);
    s.setMaxRows(7000);
    struct Line {
        int col;
        CellType type;
        double points;
        bool bold;
        const char* symbol;
        double value;
        const char* text;  // a text cell when set
    };
    const Line lines[] = {
        {1, CellType::Currency, 10, false, "€", 0.0,
         nullptr},  // "0,00 €" many times, then bold at 12
        {1, CellType::Currency, 12, true, "€", 0.0, nullptr},
        {2, CellType::Currency, 10, false, "€", 0.0, nullptr},  // the same zero as a number: "0"
        {2, CellType::Number, 10, false, "€", 0.0, nullptr},
        {3, CellType::Currency, 10, false, "€", 12.5, nullptr},  // only the symbol differs
        {3, CellType::Currency, 10, false, "EUR", 12.5, nullptr},
        {4, CellType::Text, 10, false, "€", 0, "Summe"},  // the same text at a larger size
        {4, CellType::Text, 14, false, "€", 0, "Summe"},
        {5, CellType::Currency, 10, false, "€", -0.0, nullptr},  // -0 shows as 0,00 €
        {5, CellType::Currency, 10, false, "€", 0.0, nullptr},
    };
    int row = 1;
    for (int repeat = 0; repeat < 300; ++repeat) {
        for (const Line& l : lines) {
            // The second line of each pair comes only at the end, after the first was remembered.
            const bool second = (&l - lines) % 2 == 1;
            if (second && repeat != 299) continue;
            s.selectCell(l.col, row++);
            s.setFontSize(l.points);
            s.setFontBold(l.bold);
            s.setCellType(l.type);
            s.setCurrencySymbol(l.symbol);
            if (l.text != nullptr) {
                s.setValue(l.text);
            } else {
                s.setValue(l.value);
            }
        }
    }
    // Column 6: 5,000 distinct amounts, the widest among the first ones, so that it has long been
    // pushed out of what is remembered when the pass ends.
    for (int k = 0; k < 5000; ++k) {
        s.selectCell(6, 1 + k);
        s.setCellType(CellType::Currency);
        s.setValue(k == 3 ? -9876543.21 : k * 0.25);
    }

    for (int col = 1; col <= 6; ++col) {
        double widest = 0;
        for (int r = 1; r < 7000; ++r) {
            if (s.cell(col, r) == nullptr) continue;
            const CellFormat f = s.cellFormat(col, r);
            const auto& face = m.face(s.formats().name(f.fontName), f.bold, f.italic);
            widest = std::max(widest, m.width(face, f.fontSizeTwips / 20.0, s.displayText(col, r)));
        }
        EXPECT_EQ(s.widestTextWidth(col), widest / m.characterUnit()) << "column " << col;
    }
    EXPECT_EQ(s.widestTextWidth(1),
              m.width(m.face("Arial", true, false), 12, "0,00 €") / m.characterUnit());
    EXPECT_EQ(s.widestTextWidth(3),
              m.width(m.face("Arial", false, false), 10, "12,50 EUR") / m.characterUnit());
    EXPECT_EQ(s.widestTextWidth(5),
              m.width(m.face("Arial", false, false), 10, "0,00 €") / m.characterUnit());

    // A value changed after the columns were measured is measured again.
    s.selectCell(2, 6999);
    s.setCellType(CellType::Currency);
    s.setValue(123456.0);
    EXPECT_EQ(s.widestTextWidth(2),
              m.width(m.face("Arial", false, false), 10, "123.456,00 €") / m.characterUnit());
}

// A list of more than 200,000 cells is measured in parts side by side (on a machine with more
// than one processor): each column's width is still that of its widest text, also where that
// lies in the last rows, and characters beyond Latin-1 met first by any part (their advances are
// read from the font on first use) measure as they do alone.
TEST(SheetMeasure, ALongListMeasuredInPartsGivesTheWidestOfAllRows) {
    Sheet s;
    s.setMaxCols(100);
    s.setMaxRows(3000);
    TextMeasure m;
    const char* texts[] = {"Größe", "Ωmega ☃", "\xF0\x9D\x84\x9E Noten", "Ärger", "€uro", "Zoë"};
    for (int row = 1; row <= 2600; ++row) {
        for (int col = 1; col <= 100; ++col) {
            s.selectCell(col, row);
            if (col % 10 == 1) {
                s.setCellType(CellType::Text);
                // The widest text of a column sits in one of the last rows.
                s.setValue(row == 2500 + col % 97
                               ? std::string("Ein sehr langer Text ") + texts[col % 6]
                               : std::string(texts[(row + col) % 6]));
            } else {
                s.setCellType(col % 2 == 0 ? CellType::Currency : CellType::Number);
                s.setValue(row == 2590 - col ? -98765432.1 : (row * 37 % 1000) * 0.25);
            }
        }
    }
    for (int col = 1; col <= 100; ++col) {
        double widest = 0;
        for (int r = 1; r <= 2600; ++r) {
            const CellFormat f = s.cellFormat(col, r);
            widest =
                std::max(widest, m.width(m.face(s.formats().name(f.fontName), f.bold, f.italic),
                                         f.fontSizeTwips / 20.0, s.displayText(col, r)));
        }
        EXPECT_EQ(s.widestTextWidth(col), widest / m.characterUnit()) << "column " << col;
    }
}

}  // namespace
}  // namespace velmora::sheet
