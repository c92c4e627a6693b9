// One sheet line: the key text, customer and order numbers, the net amount, zeros for classes
// without amount, amounts found by one search and a forward walk, class codes matched as what
// they are (numbers and texts), and the failure of a class row whose class has no column.
#include <gtest/gtest.h>

#include <cmath>

#include "export/run/sheet_row_writer.h"
#include "run_fixture.h"
#include "script_database.h"

namespace velmora::testing {
namespace {

using exporter::SheetRowWriter;

std::unique_ptr<hostapi::Recordset> recordset(const std::vector<std::string>& columns,
                                              const std::vector<std::vector<Value>>& rows) {
    return memoryRecordset(Table{columns, rows});
}

class RowWriterTest : public ::testing::Test {
protected:
    // The writer gets its record sets directly and needs no database here; the session supplies
    // the error box in which failures are counted.
    RunSession session{nullptr};
    sheet::Sheet sheet;
    exporter::SelectionTable classes{exporter::run_class_column::kCount};

    void SetUp() override {
        // The list order sets the column order: behind the two leading columns of a postal code
        // line, 100, 200 and 300 take columns 3 to 5, and behind the four of an order line columns
        // 5 to 7.
        for (const char* code : {"100", "200", "300"}) {
            classes.setCell(classes.appendRow(), exporter::run_class_column::kCode, code);
        }
        sheet.setMaxCols(20);
        // The writer is given no row number and writes to the sheet's current row, the one that
        // the helpers below read.
        sheet.setRow(3);
    }
    // Reads a numeric cell of row 3. An ASSERT cannot be used in a function that returns a value,
    // so a missing or non-numeric cell gives -999999, which no test expects and which makes the
    // caller's comparison fail.
    double number(int col) const {
        const sheet::Cell* c = sheet.cell(col, 3);
        EXPECT_NE(c, nullptr) << "column " << col;
        return c && c->kind == sheet::Cell::Kind::Number ? c->number : -999999;
    }
    sheet::CellType type(int col) const { return sheet.cellFormat(col, 3).type; }
    // Writes one line by postal code 10115 into row 3 of `fresh`, with the net amount `net` and
    // one class row; the number of failures reported.
    int32_t writeOneLine(sheet::Sheet& fresh, const exporter::SelectionTable& listed, Value net,
                         Value classAmount, Value classCode);
};

const std::vector<std::string> kPlzMain = {"CompCurr2Symbol", "SumAmount", "AdrePlz"};
// The class rows repeat the main columns and add the class code; AdrePlz ties them to their line.
const std::vector<std::string> kPlzClasses = {"CompCurr2Symbol", "SumAmount", "AdrePlz",
                                              "PrAmProductClass"};

int32_t RowWriterTest::writeOneLine(sheet::Sheet& fresh, const exporter::SelectionTable& listed,
                                    Value net, Value classAmount, Value classCode) {
    fresh.setMaxCols(20);
    fresh.setRow(3);
    // The error box keeps counting through a test that writes several lines, so only the
    // difference belongs to this one.
    const int32_t shownBefore = session.errorBox->shownCount();
    auto main = recordset(kPlzMain, {{"€", std::move(net), "10115"}});
    auto amounts =
        recordset(kPlzClasses, {{"€", std::move(classAmount), "10115", std::move(classCode)}});
    SheetRowWriter(fresh, listed).InsertLineInSpread(*main, amounts.get(), 1);
    return session.errorBox->shownCount() - shownBefore;
}

TEST_F(RowWriterTest, ByPostalCodeTakesTheLinesClassRowsOnly) {
    auto main = recordset(kPlzMain, {{"€", 123.456, "10115"}});
    // The class rows are sorted by postal code as the forward walk needs them. The writer has to
    // pass over 10099, take both rows of 10115 and stop at 10116, whose 7.0 would otherwise land
    // in column 5.
    auto amounts = recordset(kPlzClasses, {{"€", 1.0, "10099", 100},
                                           {"€", 100.004, "10115", 100},
                                           {"€", 20.0, "10115", 200},
                                           {"€", 7.0, "10116", 300}});
    SheetRowWriter(sheet, classes).InsertLineInSpread(*main, amounts.get(), 1);

    EXPECT_EQ(sheet.displayText(1, 3), "10115");
    EXPECT_EQ(type(1), sheet::CellType::Text);
    EXPECT_EQ(sheet.cellFormat(1, 3).align, sheet::HAlign::Right);
    // 123.456 is rounded to two decimals before it is written.
    EXPECT_DOUBLE_EQ(number(2), 123.46);
    EXPECT_EQ(type(2), sheet::CellType::Currency);
    EXPECT_DOUBLE_EQ(number(3), 100.0);  // class 100, rounded by Currency2_Round
    EXPECT_DOUBLE_EQ(number(4), 20.0);   // class 200
    EXPECT_DOUBLE_EQ(number(5), 0.0);    // class 300 has nothing for 10115
    EXPECT_EQ(type(5), sheet::CellType::Currency);
    // Column 5 is the last class column, so nothing may stand to its right.
    EXPECT_EQ(sheet.cell(6, 3), nullptr);
    EXPECT_EQ(session.errorBox->shownCount(), 0);
}

// A code is its class's when ValueToText gives the list's text for it: numbers by their number,
// texts by their very text ("ABC" and "XYZ" are two classes, "120X" and "0120" are not 120).
TEST_F(RowWriterTest, ClassCodesAreMatchedAsNumbersAndAsTexts) {
    exporter::SelectionTable listed{exporter::run_class_column::kCount};
    // These seven codes take columns 3 to 9 in this order. The empty code at the end is the one
    // that a null class code must find.
    for (const char* code : {"ABC", "XYZ", "120X", "120", "0120", "2.5", ""}) {
        listed.setCell(listed.appendRow(), exporter::run_class_column::kCode, code);
    }
    struct Case {
        const char* name;
        Value code;
        int column;  // 3 is the first class column
    };
    const Case cases[] = {
        {"text ABC", Value("ABC"), 3},
        {"text XYZ", Value("XYZ"), 4},
        {"text 120X", Value("120X"), 5},
        {"whole number 120", Value(int64_t{120}), 6},
        {"text 120", Value("120"), 6},
        {"double 120", Value(120.0), 6},
        {"text 0120", Value("0120"), 7},
        {"double 2.5", Value(2.5), 8},
        {"no code at all", Value(), 9},
        {"lower-case abc", Value("abc"), 0},
        {"whole number 0", Value(int64_t{0}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sheet for each case, so an amount left by an earlier case cannot pass for this
        // one's.
        sheet::Sheet fresh;
        const int32_t failures = writeOneLine(fresh, listed, 7.0, 7.0, c.code);
        // Only the expected column holds 7.0, and the others hold a written zero rather than no
        // cell. For column 0 no class matches, so all seven must be zero.
        for (int col = 3; col <= 9; ++col) {
            const sheet::Cell* cell = fresh.cell(col, 3);
            ASSERT_NE(cell, nullptr) << col;
            EXPECT_DOUBLE_EQ(cell->number, col == c.column ? 7.0 : 0.0) << col;
        }
        EXPECT_EQ(fresh.cell(10, 3), nullptr) << "an amount outside the class columns";
        // Only a code without a column is reported, and it is reported once.
        EXPECT_EQ(failures, c.column == 0 ? 1 : 0);
    }
}

// A class row whose class has no column fails its line (the run is reported as failed): its
// amount would stand right of the last class, under no caption.
TEST_F(RowWriterTest, AClassRowWithoutAColumnFailsTheLine) {
    auto main = recordset(kPlzMain, {{"€", 125.0, "10115"}});
    auto amounts = recordset(
        kPlzClasses,
        {{"€", 100.0, "10115", 100}, {"€", 5.0, "10115", 999}, {"€", 20.0, "10115", 200}});
    SheetRowWriter(sheet, classes).InsertLineInSpread(*main, amounts.get(), 1);
    // Class 100 comes before the unknown 999 and keeps its amount although the line fails.
    EXPECT_DOUBLE_EQ(number(3), 100.0);
    EXPECT_EQ(sheet.cell(6, 3), nullptr);
    ASSERT_EQ(session.errorBox->shownCount(), 1);
    EXPECT_EQ(session.errorBox->lastShown()->ProcedurName, "InsertLineInSpread");
    // Searches for a part of the text, so whatever else the message holds does not matter.
    EXPECT_NE(session.errorBox->lastShown()->ErrorText.find(
                  "Für die Produktklasse '999' gibt es keine Spalte"),
              std::string::npos)
        << session.errorBox->lastShown()->ErrorText;
}

TEST_F(RowWriterTest, MissingPostalCodeMatchesOnlyClassRowsWithoutOne) {
    auto main = recordset(kPlzMain, {{"€", 10.0, Value()}});
    // Null is a key of its own here: the row without a postal code belongs to the line, the one
    // with 10115 does not.
    auto amounts = recordset(kPlzClasses, {{"€", 3.0, Value(), 200}, {"€", 4.0, "10115", 100}});
    SheetRowWriter(sheet, classes).InsertLineInSpread(*main, amounts.get(), 2);
    EXPECT_EQ(sheet.displayText(1, 3), "");
    EXPECT_DOUBLE_EQ(number(3), 0.0);
    // The 3.0 of class 200 goes to the second class column, while the 4.0 for 10115 must not reach
    // column 3.
    EXPECT_DOUBLE_EQ(number(4), 3.0);
    EXPECT_DOUBLE_EQ(number(5), 0.0);
}

// Order lines carry the search field, address number and process number as well, which fill
// columns 1 to 3 and move the net amount to column 4.
const std::vector<std::string> kOrderMain = {"CompCurr2Symbol", "SumAmount",  "AdrePlz",
                                             "AdreSearchField", "SuPrAddrId", "SuPrProcessId"};
const std::vector<std::string> kOrderClasses = {"CompCurr2Symbol",  "SumAmount",       "AdrePlz",
                                                "PrAmProductClass", "AdreSearchField", "SuPrAddrId",
                                                "SuPrProcessId"};

TEST_F(RowWriterTest, PerOrderWritesNumbersAndStopsAtTheNextOrder) {
    auto main = recordset(kOrderMain, {{"€", 99.5, "10115", "MEIER", 7, 17}});
    // Postal code and customer are the same in all four rows, and only the process number, 16, 17
    // or 18, separates the orders. Comparing less than that would add the 1.0 of order 16 or the
    // 8.0 of order 18 to this line.
    auto amounts = recordset(kOrderClasses, {{"€", 1.0, "10115", 100, "MEIER", 7, 16},
                                             {"€", 60.0, "10115", 100, "MEIER", 7, 17},
                                             {"€", 39.5, "10115", 300, "MEIER", 7, 17},
                                             {"€", 8.0, "10115", 200, "MEIER", 7, 18}});
    SheetRowWriter(sheet, classes).InsertLineInSpread(*main, amounts.get(), 3);
    EXPECT_EQ(sheet.displayText(1, 3), "MEIER");
    EXPECT_DOUBLE_EQ(number(2), 7);
    EXPECT_EQ(type(2), sheet::CellType::Number);
    // Customer and order numbers are shown without decimals, unlike the amounts.
    EXPECT_EQ(sheet.cellFormat(2, 3).decimals, 0);
    EXPECT_DOUBLE_EQ(number(3), 17);
    EXPECT_EQ(type(3), sheet::CellType::Number);
    EXPECT_DOUBLE_EQ(number(4), 99.5);
    EXPECT_DOUBLE_EQ(number(5), 60.0);
    EXPECT_DOUBLE_EQ(number(6), 0.0);  // order 18's class 200 is not this line's
    // Class 300 is the third class, so its column is 4 + 3 = 7.
    EXPECT_DOUBLE_EQ(number(7), 39.5);
}

// Class rows in and out of the columns' order, a code that has two columns (the first one takes
// the amount) and lines one after the other on one writer.
TEST_F(RowWriterTest, EachClassRowLandsInTheFirstColumnOfItsCode) {
    exporter::SelectionTable codes{exporter::run_class_column::kCount};
    // Code 200 is listed twice, and 100 stands behind the first 200, so the order of the class
    // rows differs from that of the columns.
    for (const char* code : {"200", "100", "200", "300"}) {
        codes.setCell(codes.appendRow(), exporter::run_class_column::kCode, code);
    }
    auto main =
        recordset(kOrderMain, {{"€", 1.0, "10115", "A", 7, 17}, {"€", 2.0, "10115", "B", 8, 18}});
    // The first line brings 100 before 200, so the writer must go back from column 6 to column 5;
    // the second line brings 200 first.
    auto amounts = recordset(kOrderClasses, {{"€", 10.0, "10115", 100, "A", 7, 17},
                                             {"€", 20.0, "10115", 200, "A", 7, 17},
                                             {"€", 30.0, "10115", 300, "A", 7, 17},
                                             {"€", 2.0, "10115", 200, "B", 8, 18},
                                             {"€", 1.0, "10115", 100, "B", 8, 18},
                                             {"€", 3.0, "10115", 300, "B", 8, 18}});
    // One writer and one class record set serve both lines, so what the first line leaves behind
    // must not spoil the second.
    SheetRowWriter writer(sheet, codes);
    // Columns: 4 net amount, 5 class 200, 6 class 100, 7 class 200 again, 8 class 300, 9 none.
    const double expected[2][5] = {{20.0, 10.0, 0.0, 30.0, -1}, {2.0, 1.0, 0.0, 3.0, -1}};
    for (int line = 0; line < 2; ++line) {
        // The lines go to rows 3 and 4.
        sheet.setRow(3 + line);
        writer.InsertLineInSpread(*main, amounts.get(), 3);
        for (int k = 0; k < 5; ++k) {
            const sheet::Cell* c = sheet.cell(5 + k, 3 + line);
            // A negative expectation means that no cell may exist, which differs from a written
            // zero.
            if (expected[line][k] < 0) {
                EXPECT_EQ(c, nullptr) << line << " " << k;
            } else {
                ASSERT_NE(c, nullptr) << line << " " << k;
                EXPECT_DOUBLE_EQ(c->number, expected[line][k]) << line << " " << k;
            }
        }
        // Moving on to the next main record is the caller's task; the writer works on the current
        // one.
        main->MoveNext();
    }
    EXPECT_EQ(session.errorBox->shownCount(), 0);
}

TEST_F(RowWriterTest, PerOrderWithoutPostalCodeSearchesByOrder) {
    auto main = recordset(kOrderMain, {{"€", 5.0, Value(), "OHNE", 9, 21}});
    // Both class rows lack a postal code, so it cannot tell them apart. The first belongs to
    // customer 8 and order 20, and taking it would put 2.0 into column 5.
    auto amounts = recordset(kOrderClasses, {{"€", 2.0, Value(), 100, "ANDERE", 8, 20},
                                             {"€", 5.0, Value(), 200, "OHNE", 9, 21}});
    SheetRowWriter(sheet, classes).InsertLineInSpread(*main, amounts.get(), 4);
    EXPECT_DOUBLE_EQ(number(5), 0.0);
    EXPECT_DOUBLE_EQ(number(6), 5.0);
}

TEST_F(RowWriterTest, WithoutClassAmountsTheLineEndsAtItsNetAmount) {
    auto main = recordset(kOrderMain, {{"€", 5.0, "80331", "HUBER", 3, 4}});
    SheetRowWriter(sheet, classes).InsertLineInSpread(*main, nullptr, 3);
    EXPECT_DOUBLE_EQ(number(4), 5.0);
    // Zeros for classes without amount are written only when there is a record set of class
    // amounts; with null the class columns stay empty.
    EXPECT_EQ(sheet.cell(5, 3), nullptr);
}

TEST_F(RowWriterTest, AFailureIsReportedAndTheLineKeepsWhatWasWritten) {
    // The key text is written before the amount is read, so column 1 is already filled when the
    // missing field fails the line.
    auto main = recordset({"AdrePlz"}, {{"10115"}});  // no SumAmount
    SheetRowWriter(sheet, classes).InsertLineInSpread(*main, nullptr, 1);
    EXPECT_EQ(sheet.displayText(1, 3), "10115");
    // Accepts a cell that was never created as well as one that exists without content.
    EXPECT_TRUE(sheet.cell(2, 3) == nullptr || sheet.cell(2, 3)->kind == sheet::Cell::Kind::Empty);
    ASSERT_EQ(session.errorBox->shownCount(), 1);
    EXPECT_EQ(session.errorBox->lastShown()->MODULNAME, "SalesStatistic");
    EXPECT_EQ(session.errorBox->lastShown()->ProcedurName, "InsertLineInSpread");
}

// An amount that is not finite, from the database or after rounding, fails the line as any
// failure does; a huge finite amount is written as it is.
TEST_F(RowWriterTest, AnAmountThatIsNotFiniteFailsTheLineAndNeverReachesACell) {
    struct Case {
        const char* name;
        Value net;
        Value classAmount;
        bool fails;
    };
    // Each failing case spoils one of the two amounts and leaves the other at 1.0, so the net and
    // the class path are tested separately. The text 1e999 is beyond the range of a double, and
    // the last case must pass unchanged.
    const Case cases[] = {
        {"NaN net", Value(std::nan("")), Value(1.0), true},
        {"infinite net", Value(INFINITY), Value(1.0), true},
        {"NaN class amount", Value(1.0), Value(std::nan("")), true},
        {"negative infinite class amount", Value(1.0), Value(-INFINITY), true},
        {"net text beyond the doubles", Value("1e999"), Value(1.0), true},
        {"largest doubles", Value(1e308), Value(-1e308), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet::Sheet fresh;
        // Code 200 is the second class, so the class amount belongs in column 4, which is read
        // again below.
        EXPECT_EQ(writeOneLine(fresh, classes, c.net, c.classAmount, 200), c.fails ? 1 : 0);
        // Covers the key text, the net amount, the three class columns and one column to their
        // right.
        for (int col = 1; col <= 6; ++col) {
            const sheet::Cell* cell = fresh.cell(col, 3);
            if (cell && cell->kind == sheet::Cell::Kind::Number) {
                EXPECT_TRUE(std::isfinite(cell->number)) << col;
            }
        }
        if (!c.fails) {
            ASSERT_NE(fresh.cell(2, 3), nullptr);
            // Compared exactly: 1e308 times 100 would overflow, so rounding that scales the amount
            // first would turn it into infinity.
            EXPECT_EQ(fresh.cell(2, 3)->number, 1e308);
            ASSERT_NE(fresh.cell(4, 3), nullptr);
            EXPECT_EQ(fresh.cell(4, 3)->number, -1e308);
        }
    }
}

// Codes beyond 2^53 are told apart, where their doubles are one.
TEST_F(RowWriterTest, WholeNumberCodesAreComparedExactly) {
    exporter::SelectionTable codes{exporter::run_class_column::kCount};
    // The first code is 2^53. The second is one more, which a double cannot hold and rounds to
    // 2^53, so a comparison as doubles would give both codes one column.
    for (const char* code : {"9007199254740992", "9007199254740993", "100"}) {
        codes.setCell(codes.appendRow(), exporter::run_class_column::kCode, code);
    }
    const int64_t big = 9007199254740993;
    auto main = recordset(kPlzMain, {{"€", 1.0, "10115"}});
    // The larger code comes first, so a match by double would put its 3.0 into column 3. The
    // unlisted code comes last because it fails the line, and the amounts before it must already
    // be written.
    auto amounts = recordset(kPlzClasses, {{"€", 3.0, "10115", Value(big)},
                                           {"€", 2.0, "10115", Value(big - 1)},
                                           {"€", 4.0, "10115", Value(100.0)},
                                           {"€", 5.0, "10115", Value(big + 1)}});
    SheetRowWriter(sheet, codes).InsertLineInSpread(*main, amounts.get(), 1);
    EXPECT_DOUBLE_EQ(number(3), 2.0);  // code ...992
    EXPECT_DOUBLE_EQ(number(4), 3.0);  // code ...993
    EXPECT_DOUBLE_EQ(number(5), 4.0);  // code 100, as a double
    EXPECT_EQ(sheet.cell(6, 3), nullptr);
    EXPECT_EQ(session.errorBox->shownCount(), 1);  // ...994 is none of them
}

}  // namespace
}  // namespace velmora::testing
