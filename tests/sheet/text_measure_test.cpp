// Text measurement with the real font metrics: Arial as fontconfig resolves it.
#include <gtest/gtest.h>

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
        EXPECT_EQ(std::filesystem::path(m.face("Arial", c.bold, c.italic).file()).filename(), c.file);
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
    EXPECT_NEAR(m.width(regular, 10, "ÄÖÜ"), m.width(regular, 10, "Ä") + m.width(regular, 10, "Ö") +
                                                  m.width(regular, 10, "Ü"),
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
    EXPECT_NEAR(s.widestTextWidth(2), m.width(m.face("Arial", false, false), 10, "-1.234,56 €") / unit, 1e-9);
    EXPECT_EQ(s.widestTextWidth(3), 0.0);
    EXPECT_NEAR(s.tallestTextHeight(1), m.lineHeight(m.face("Arial", true, true), 12), 1e-9);
    EXPECT_NEAR(s.tallestTextHeight(2), m.lineHeight(m.face("Arial", false, false), 10), 1e-9);
    EXPECT_EQ(s.tallestTextHeight(5), 0.0);
}

}  // namespace
}  // namespace velmora::sheet
