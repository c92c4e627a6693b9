// The in-memory sheet: selection, formats, values, the header row, spans and the extent.
#include <gtest/gtest.h>

#include "session/failure.h"
#include "sheet/sheet.h"

namespace velmora::sheet {
namespace {

// Drives the in-memory sheet as its callers do: select a cell or block, apply settings and values
// to that selection, then read the result back by column and row. Settings end up as entries in a
// shared format table and texts in a shared string table, and cells refer to these. Further tests
// cover spans, limits, page layout, properties and reset. Input outside the limits is refused by
// throwing Failure, and where the tests look afterwards the earlier state is still there.
TEST(Sheet, SettingsOfTheSelectedCellMakeItsFormat) {
    Sheet s;
    s.setMaxCols(5);
    s.setMaxRows(5);
    s.setRow(3);
    s.setCol(2);
    s.setFontName("Arial");
    s.setFontSize(10);
    s.setCellType(CellType::Currency);
    s.setCurrencyDecimals(2);
    s.setCurrencyDecimalChar(",");
    s.setCurrencySymbol("€");
    s.setCurrencyThousandsChar(".");
    s.setCurrencyShowSymbol(true);
    s.setCurrencyShowSeparator(true);
    s.setValue(-1234.56);
    // Only the column changes and row 3 stays selected. The new cell starts from the default
    // format and takes nothing over from column 2.
    s.setCol(3);
    s.setCellType(CellType::Number);
    s.setNumberDecimals(0);
    s.setNumberMax(2147483647);
    s.setValue(4711.0);
    s.setCol(1);
    s.setHAlign(HAlign::Right);
    s.setValue("10115");

    EXPECT_EQ(s.displayText(2, 3), "-1.234,56 €");
    EXPECT_EQ(s.displayText(3, 3), "4711");
    EXPECT_EQ(s.displayText(1, 3), "10115");
    EXPECT_EQ(s.cellFormat(1, 3).align, HAlign::Right);
    EXPECT_EQ(s.cellFormat(2, 3).type, CellType::Currency);
    // Right alignment was set with column 1 selected and must not have spread to its neighbour.
    EXPECT_EQ(s.cellFormat(2, 3).align, HAlign::General);
    // A cell that was never set has no entry at all, so cell() gives null, while displayText()
    // gives an empty string for it.
    EXPECT_EQ(s.cell(4, 3), nullptr);
    EXPECT_EQ(s.displayText(4, 3), "");

    // Coming back to a cell keeps its format; a later setting changes only that setting.
    s.selectCell(2, 3);
    s.setFontBold(true);
    EXPECT_EQ(s.displayText(2, 3), "-1.234,56 €");
    EXPECT_TRUE(s.cellFormat(2, 3).bold);
    EXPECT_EQ(s.cellFormat(2, 3).type, CellType::Currency);
}

TEST(Sheet, EqualFormatsAndTextsAreStoredOnce) {
    Sheet s;
    s.setMaxCols(3);
    s.setMaxRows(2000);
    for (int r = 1; r <= 2000; ++r) {
        s.setRow(r);
        s.setCol(1);
        s.setFontName("Arial");
        s.setHAlign(HAlign::Right);
        s.setValue(r % 2 == 0 ? "gerade" : "ungerade");
        s.setCol(2);
        s.setFontName("Arial");
        s.setCellType(CellType::Currency);
        s.setValue(r * 1.5);
    }
    // flush() comes before the tables are counted. 4000 cells share three formats and two texts,
    // since the sizes count distinct entries and not uses.
    s.flush();
    EXPECT_EQ(s.formats().size(), 3u);  // default, right-aligned text, currency
    EXPECT_EQ(s.strings().size(), 2u);
}

// A short format text is recognised by comparing it with the one the selected cell already has;
// a text given again, changed, given back, or given to a block must each end up in the cells.
TEST(Sheet, FormatTextsGivenAgainOrChangedReachTheCells) {
    // Each row pairs a setter with the format field it must change. The fields hold 16-bit ids,
    // which formats().name() turns back into text.
    const struct {
        const char* what;
        void (Sheet::*set)(std::string_view);
        uint16_t CellFormat::*field;
        const char* standard;
        const char* other;
    } cases[] = {
        {"font", &Sheet::setFontName, &CellFormat::fontName, "Arial", "Liberation Serif"},
        {"decimal", &Sheet::setCurrencyDecimalChar, &CellFormat::decimalChar, ",", "."},
        {"symbol", &Sheet::setCurrencySymbol, &CellFormat::currencySymbol, "€", "EUR"},
        {"thousands", &Sheet::setCurrencyThousandsChar, &CellFormat::thousandChar, ".", "'"},
    };
    for (const auto& c : cases) {
        // A new sheet for every case, so that format 0 is the untouched default and no entry is
        // left from the case before.
        Sheet s;
        s.setMaxCols(5);
        s.setMaxRows(5);
        auto text = [&](int col, int row) {
            return s.formats().name(s.cellFormat(col, row).*c.field);
        };
        s.selectCell(1, 1);
        (s.*c.set)(c.standard);  // a setting equal to the default still makes the cell
        s.selectCell(2, 1);
        (s.*c.set)(c.other);
        s.selectCell(3, 1);
        (s.*c.set)(c.other);
        (s.*c.set)(c.standard);  // changed back on the same cell
        s.selectCell(2, 1);
        (s.*c.set)(c.other);  // again, on a cell that has it
        s.selectCell(4, 1);
        (s.*c.set)(c.other);
        // Cell (4, 1) already has the text but the other three cells do not. Comparing with the
        // first cell alone and then skipping the setting would leave those three at the default.
        s.selectBlock(4, 1, 5, 2);  // a block whose first cell has it already
        (s.*c.set)(c.other);
        ASSERT_NE(s.cell(1, 1), nullptr) << c.what;
        // Setting a value equal to the default creates the cell but no new format; it refers to
        // entry 0.
        EXPECT_EQ(s.cell(1, 1)->format, 0) << c.what;
        EXPECT_EQ(text(2, 1), c.other) << c.what;
        EXPECT_EQ(text(3, 1), c.standard) << c.what;
        // Changing a text and giving the old one back must lead to entry 0 again, not to a second
        // entry with equal content.
        EXPECT_EQ(s.cell(3, 1)->format, 0) << c.what;
        for (int col = 4; col <= 5; ++col) {
            for (int row = 1; row <= 2; ++row)
                EXPECT_EQ(text(col, row), c.other) << c.what << " " << col << "," << row;
        }
    }
}

TEST(Sheet, HeaderRowIsFilledFromTabSeparatedText) {
    Sheet s;
    s.setMaxCols(6);
    s.setMaxRows(5);
    s.selectBlock(0, 0, 3, 0);
    // Two tabs in a row make an empty field that still takes up its column, so Klasse A lands in
    // column 3 and not in column 2.
    s.fillBlock("PLZ\tUmsatz-Netto\t\tKlasse A\tzu viel");
    EXPECT_EQ(s.displayText(0, 0), "PLZ");
    EXPECT_EQ(s.displayText(1, 0), "Umsatz-Netto");
    EXPECT_EQ(s.displayText(2, 0), "");
    EXPECT_EQ(s.displayText(3, 0), "Klasse A");
    EXPECT_EQ(s.cell(4, 0), nullptr);  // fields beyond the block are dropped

    s.selectBlock(1, 1, 2, 2);
    // A line ends with CR LF or with LF alone, and no CR may remain in the text. The third line
    // has no row in the two-row block and is dropped.
    s.fillBlock("a\tb\r\nc\td\ne\tf");
    EXPECT_EQ(s.displayText(1, 1) + s.displayText(2, 1) + s.displayText(1, 2) + s.displayText(2, 2),
              "abcd");
    EXPECT_EQ(s.cell(1, 3), nullptr);
}

TEST(Sheet, BlockSettingsReachEveryCellOfTheBlock) {
    Sheet s;
    s.setMaxCols(4);
    s.setMaxRows(4);
    // This cell has a value before the block is formatted; the settings must change its format and
    // leave the value alone.
    s.selectCell(2, 2);
    s.setValue("x");
    s.selectBlock(1, 1, 3, 2);
    s.setFontBold(true);
    s.setHAlign(HAlign::Center);
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c <= 3; ++c) {
            EXPECT_TRUE(s.cellFormat(c, r).bold) << c << "," << r;
            EXPECT_EQ(s.cellFormat(c, r).align, HAlign::Center);
        }
    }
    EXPECT_EQ(s.displayText(2, 2), "x");
    EXPECT_FALSE(s.cellFormat(1, 3).bold);
}

TEST(Sheet, EmptyTextLeavesTheCellWithoutValue) {
    Sheet s;
    s.selectCell(1, 1);
    s.setValue("alt");
    s.setValue("");
    // Setting an empty text removes the value but not the cell, which stays with the kind Empty.
    ASSERT_NE(s.cell(1, 1), nullptr);
    EXPECT_EQ(s.cell(1, 1)->kind, Cell::Kind::Empty);
}

TEST(Sheet, ANewSpanReplacesTheSpansItOverlaps) {
    Sheet s;
    s.setMaxCols(10);
    s.setMaxRows(10);
    s.addCellSpan(1, 1, 3, 1);
    s.addCellSpan(5, 1, 2, 2);
    // The arguments are column, row, number of columns and number of rows. The spans cover columns
    // 1 to 3 and 5 to 6; the new one covers 3 to 5 and so meets the first in column 3 and the
    // second in column 5.
    s.addCellSpan(3, 1, 3, 1);  // overlaps both
    ASSERT_EQ(s.spans().size(), 1u);
    EXPECT_EQ(s.spans()[0].col, 3);
    EXPECT_EQ(s.spans()[0].ncols, 3);
    s.addCellSpan(4, 1, 1, 1);  // a single cell only removes what it overlaps
    EXPECT_TRUE(s.spans().empty());
}

TEST(Sheet, TheExtentBoundsSelectionSizesAndSpans) {
    Sheet s;
    s.setMaxCols(7);
    s.setMaxRows(9);
    // The maximum is itself a valid index and 0 is valid too, for the header row and column, so a
    // maximum of 7 allows columns 0 to 7.
    EXPECT_NO_THROW(s.selectCell(7, 9));
    EXPECT_NO_THROW(s.selectCell(0, 0));
    EXPECT_THROW(s.selectCell(8, 1), Failure);
    EXPECT_THROW(s.setRow(10), Failure);
    EXPECT_THROW(s.selectCell(-1, 1), Failure);
    EXPECT_THROW(s.selectBlock(1, 1, 8, 1), Failure);
    // The start lies inside, but three columns from column 6 reach column 8; a span is checked by
    // its end as well.
    EXPECT_THROW(s.addCellSpan(6, 1, 3, 1), Failure);
    EXPECT_THROW(s.setColWidth(8, 10), Failure);
    EXPECT_THROW(s.setMaxCols(0), Failure);
    EXPECT_THROW(s.setMaxCols(Sheet::kMaxExtent + 1), Failure);
}

TEST(Sheet, TheFormatTableIsBoundedAndSaysSo) {
    Sheet s;
    s.setMaxRows(200000);
    int row = 0;
    auto fillDistinctFormats = [&] {
        // 8161 sizes times 16 styles are 130576 distinct formats, about twice what the table
        // holds, and the 200000 rows leave a row for each. A twip is a twentieth of a point, so
        // neighbouring sizes differ by 0.05 points. Bit 0 of the style is bold, bit 1 italic and
        // the two bits above are the alignment.
        for (int twips = 20; twips <= 8180; ++twips) {
            for (int style = 0; style < 16; ++style) {
                s.selectCell(1, ++row);
                s.setFontSize(twips / 20.0);
                s.setFontBold(style & 1);
                s.setFontItalic(style & 2);
                s.setHAlign(static_cast<HAlign>(style >> 2));
            }
        }
        s.flush();
    };
    try {
        fillDistinctFormats();
        // Reached only if no exception came; FAIL() then ends the test.
        FAIL() << "no limit";
    } catch (const Failure& f) {
        EXPECT_NE(f.description().find("zu viele verschiedene Zellformate"), std::string::npos);
    }
    // The table stops at 65536 entries, the number of values a 16-bit id can have, with the
    // default format counted among them.
    EXPECT_EQ(s.formats().size(), 65536u);
}

TEST(Sheet, ResetEmptiesEverything) {
    Sheet s;
    s.setMaxCols(20);
    s.selectCell(3, 3);
    s.setFontBold(true);
    s.setValue(1.0);
    s.setColWidth(2, 5);
    s.setRowHeight(2, 20);
    s.addCellSpan(1, 1, 2, 1);
    s.setProperty("Einstellung", true);
    s.setSheetName("Liste");
    s.setPageLayout({.landscape = true,
                     .fitPagesWide = 1,
                     .titleRowFirst = 1,
                     .titleRowLast = 2,
                     .frozenRows = 2});
    s.setEvaluation({.sheetName = "Auswertung", .tables = {{.title = "Umsatz"}}});
    s.reset();
    EXPECT_EQ(s.cell(3, 3), nullptr);
    // -1 means that no width or height was set, which keeps it apart from a real size of 0.
    EXPECT_EQ(s.colWidth(2), -1);
    EXPECT_EQ(s.rowHeight(2), -1);
    EXPECT_TRUE(s.spans().empty());
    EXPECT_EQ(s.property("Einstellung"), nullptr);
    EXPECT_EQ(s.sheetName(), "");
    EXPECT_EQ(s.pageLayout(), PageLayout{});
    EXPECT_EQ(s.evaluation(), Evaluation{});
    // reset() also takes the extent back to its default of 500 columns, so a caller has to set its
    // own limits again afterwards.
    EXPECT_EQ(s.maxCols(), 500);
    EXPECT_EQ(s.formats().size(), 1u);
}

TEST(Sheet, AnEvaluationWithAFormatTheSheetLacksIsRefused) {
    Sheet s;
    // A new sheet has only format 0, so id 1 refers to nothing. The evaluation is refused as a
    // whole: its sheet name is not kept either.
    EXPECT_THROW(s.setEvaluation({.sheetName = "Auswertung", .amountFormat = 1}), Failure);
    EXPECT_EQ(s.evaluation(), Evaluation{});
}

TEST(Sheet, APageLayoutOutOfRangeIsRefusedAndTheLastOneKept) {
    Sheet s;
    const PageLayout kept{.landscape = true,
                          .fitPagesWide = 1,
                          .titleRowFirst = 1,
                          .titleRowLast = 2,
                          .frozenRows = 2};
    s.setPageLayout(kept);
    // Every layout breaks one rule and leaves its other fields at their defaults, so the refusal
    // can only come from that rule. Title rows and columns need a first index of at least 1 that
    // is not beyond the last, and the upper limits are missed by exactly one.
    const PageLayout refused[] = {
        {.fitPagesWide = -1},
        {.titleRowFirst = 3, .titleRowLast = 2},
        {.titleRowFirst = 0, .titleRowLast = 2},
        {.titleRowFirst = 1, .titleRowLast = Sheet::kMaxExtent + 1},
        {.frozenRows = -1},
        {.frozenCols = Sheet::kMaxExtent + 1},
        {.titleColFirst = 3, .titleColLast = 2},
        {.titleColFirst = 0, .titleColLast = 2},
        {.titleColFirst = 1, .titleColLast = Sheet::kMaxExtent + 1},
        {.footer = std::string(Sheet::kMaxFooterBytes + 1, 'x')},
    };
    for (const PageLayout& layout : refused) {
        EXPECT_THROW(s.setPageLayout(layout), Failure);
        // Compared after every refusal, so a layout that was taken over in part before the
        // exception would show at once.
        EXPECT_EQ(s.pageLayout(), kept);
    }
}

TEST(Sheet, NamedPropertiesAreKept) {
    Sheet s;
    s.setProperty("A", false);
    s.setProperty("B", int32_t{2});
    s.setProperty("C", std::string("Umsatzliste"));
    // Setting a name again replaces its value.
    s.setProperty("A", true);
    ASSERT_NE(s.property("A"), nullptr);
    // std::get throws if the variant holds another type, so these lines check the stored type as
    // well as the value.
    EXPECT_EQ(std::get<bool>(*s.property("A")), true);
    EXPECT_EQ(std::get<int32_t>(*s.property("B")), 2);
    EXPECT_EQ(std::get<std::string>(*s.property("C")), "Umsatzliste");
    EXPECT_EQ(s.property("D"), nullptr);
}

}  // namespace
}  // namespace velmora::sheet
