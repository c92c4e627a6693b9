// Sheet generation on statements answered from memory: the progress lines of a run, the
// no-data path, the headline's span rules, the column of a class outside the list, the refusal
// of a list that does not fit a worksheet and the error path.
#include <gtest/gtest.h>

#include "export/run/excel_file_generator.h"
#include "run_fixture.h"
#include "script_database.h"
#include "test_support/xls_readers.h"

namespace velmora::testing {
namespace {

using exporter::ExcelFileGenerator;

// These texts serve as keys into ScriptDatabase::results and reappear in its opened and closed
// lists, from which the tests read which statements ran and in what order.
const std::string kMain = "MAIN";
const std::string kAmounts = "AMOUNTS";
const std::string kList = "LIST";

// Line i has the amount 10 + i and the postal code 10000 + i, so of 340 lines the last is 10339
// with 349. A count of 0 gives a result that has its columns but no rows.
Table plzLines(int count) {
    Table t{{"CompCurr2Symbol", "SumAmount", "AdrePlz"}, {}};
    for (int i = 0; i < count; ++i) t.rows.push_back({"€", 10.0 + i, std::to_string(10000 + i)});
    return t;
}

class GeneratorTest : public ::testing::Test {
protected:
    // The order of these members matters: the session is built from db, the form from the toolkit,
    // and the file path from the session's directory. The test keeps its own pointer to the
    // database, so it can set results and read the lists of calls.
    std::shared_ptr<ScriptDatabase> db = std::make_shared<ScriptDatabase>();
    RunSession session{db};
    ui::ScriptedToolkit toolkit;
    RunForm form{toolkit};
    fs::path file = session.dir.path() / "Liste.xls";

    // An empty amounts text asks for a list without class columns, and output form 1 is the one by
    // postal code. kList is passed in each case but is opened only when there are amounts, as the
    // checks of db->opened show.
    bool generate(const std::string& amounts = "", int16_t outputForm = 1,
                  const std::string& headline = "Umsatzliste (gruppiert nach PLZ; alle Umsätze)") {
        return form.run.generator().generateExcelFile(kMain, amounts, file.string(), outputForm,
                                                      Value(headline), session.dir.path().string(),
                                                      kList);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        // substr throws for an item shorter than ten characters, so each line in the list must
        // begin with its time.
        for (const auto& item : form.List1.items())
            out.push_back(item.substr(10));  // without "14:05:09: "
        return out;
    }
};

TEST_F(GeneratorTest, ThreeHundredFortyLinesShowOneCounterLineAndTheSteps) {
    db->results[kMain] = plzLines(340);
    int removals = 0;
    int last = 0;
    // Has to be registered before the run. Replacing a line shows as a drop in the count and then
    // a rise; only the drops are counted, while last follows each change.
    form.List1.observe([&](ui::Change change) {
        if (change != ui::Change::Items) return;
        if (form.List1.listCount() < last) ++removals;
        last = form.List1.listCount();
    });

    ASSERT_TRUE(generate());
    const std::vector<std::string> expected = {
        "Start Umsatzexport",
        "Erzeuge Umsatzliste ...",
        "Öffnen der Quelldaten ...",
        "Ermitteln der Datenmenge...",
        "340 Datensätze in Excel-Sheet übertragen",
        "Formatiere Excel-Sheet...",
        "Speichere Excel-Sheet in Datei '" + file.string() + "'...",
        "-- Export erfolgreich --",
        "Beendet",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(form.List1.item(0).substr(0, 10), "14:05:09: ");
    EXPECT_EQ(removals,
              341);  // 340 counter lines (the first replaces "Initialisiere ..."), then the summary
    // Without an amounts statement neither the amounts nor the class list is asked for.
    EXPECT_EQ(db->opened, std::vector<std::string>{kMain});
    EXPECT_EQ(db->closed, std::vector<std::string>{kMain});
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(session.dir.path() / "Log.txt"));
    EXPECT_FALSE(session.desktop->userInputDisabled());
    ASSERT_FALSE(toolkit.pointerChanges().empty());
    // The first change must be to the hourglass, and the pointer must be back to the default at
    // the end.
    EXPECT_EQ(toolkit.pointerChanges().front(), ui::MousePointer::Hourglass);
    EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default);
    EXPECT_TRUE(toolkit.messageBoxes().empty());

    const XlsSheet sheet = inspect(file);
    EXPECT_EQ(sheet.lastRow(), 341);  // headline, captions, 340 lines
    ASSERT_NE(sheet.at(341, 0), nullptr);
    EXPECT_EQ(sheet.cell(341, 0).value, "10339");
    // The last line has index 339, which gives 10 + 339 = 349.
    EXPECT_DOUBLE_EQ(std::stod(sheet.cell(341, 1).value), 349.0);
}

TEST_F(GeneratorTest, NoDataEndsWithTheMessageAndWritesNothing) {
    db->results[kMain] = plzLines(0);
    // kList is given no result, so asking for the class list here would end in an error and not in
    // the message. The list of opened statements confirms that the run stops after these two.
    db->results[kAmounts] =
        Table{{"CompCurr2Symbol", "SumAmount", "AdrePlz", "PrAmProductClass"}, {}};
    EXPECT_FALSE(generate(kAmounts));
    const std::vector<std::string> expected = {"Start Umsatzexport", "Erzeuge Umsatzliste ...",
                                               "Öffnen der Quelldaten ...",
                                               "-- Keine Daten gefunden --", "Beendet"};
    EXPECT_EQ(lines(), expected);
    ASSERT_EQ(toolkit.messageBoxes().size(), 1u);
    const ui::MessageBoxRequest& box = toolkit.messageBoxes()[0].request;
    EXPECT_EQ(box.title, "Export abgebrochen");
    EXPECT_EQ(box.text, "Es wurden keine Daten gefunden, die Ihren Kriterien entsprechen!");
    EXPECT_EQ(box.icon, ui::MsgIcon::Information);
    EXPECT_EQ(box.buttons, ui::MsgButtons::OK);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(db->opened, (std::vector<std::string>{kMain, kAmounts}));
    EXPECT_EQ(db->closed, (std::vector<std::string>{kMain, kAmounts}));
    // User input is enabled exactly once, on this path too.
    EXPECT_EQ(session.desktop->enableCount(), 1);
    EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default);
}

struct SpanCase {
    const char* name;
    std::string headline;
    bool noHeadline;
    int spannedColumns;  // 0: no span
};

// GeneratorTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HeadlineSpanTest : public GeneratorTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(HeadlineSpanTest, HeadlineSpansTheUsedColumnsOrOneMore) {
    const SpanCase& c = GetParam();
    db->results[kMain] = plzLines(3);
    form.chkNoHeadline.setValue(c.noHeadline ? ui::kChecked : ui::kUnchecked);
    ASSERT_TRUE(generate("", 1, c.headline));
    // Looks at the sheet in memory, where columns come first and count from 1 like the rows; the
    // XlsSheet read back from a file has the row first and counts from 0.
    sheet::Sheet& s = form.fpSpread1;
    // Without a headline the captions move up to row 1, and the title rows, the frozen rows and
    // the first line move with them.
    const int captionRow = c.noHeadline ? 1 : 2;
    EXPECT_EQ(s.displayText(1, captionRow), "PLZ");
    EXPECT_EQ(s.displayText(2, captionRow), "Umsatz Netto");
    EXPECT_TRUE(s.cellFormat(2, captionRow).bold);
    EXPECT_EQ(s.cellFormat(2, captionRow).align, sheet::HAlign::Right);
    EXPECT_EQ(s.displayText(1, captionRow + 1), "10000");
    // Printed, the rows down to the captions repeat on every landscape page one page wide;
    // in the window they stay in view.
    const sheet::PageLayout& layout = s.pageLayout();
    EXPECT_TRUE(layout.landscape);
    EXPECT_EQ(layout.fitPagesWide, 1);
    // 0 sets no limit on the height, so a long list takes as many pages as it needs.
    EXPECT_EQ(layout.fitPagesTall, 0);
    EXPECT_EQ(layout.titleRowFirst, 1);
    EXPECT_EQ(layout.titleRowLast, captionRow);
    EXPECT_EQ(layout.frozenRows, captionRow);
    EXPECT_EQ(layout.frozenCols, 0);
    if (c.spannedColumns == 0) {
        EXPECT_TRUE(s.spans().empty());
        EXPECT_LT(s.rowHeight(1), 0);
        return;
    }
    ASSERT_EQ(s.spans().size(), 1u);
    EXPECT_EQ(s.spans()[0].col, 1);
    EXPECT_EQ(s.spans()[0].row, 1);
    EXPECT_EQ(s.spans()[0].ncols, c.spannedColumns);
    EXPECT_EQ(s.spans()[0].nrows, 1);
    EXPECT_TRUE(s.cellFormat(1, 1).bold);
    EXPECT_TRUE(s.cellFormat(1, 1).italic);
    // 20 twips make a point, so this is the 12 pt headline.
    EXPECT_EQ(s.cellFormat(1, 1).fontSizeTwips, 240);
    EXPECT_DOUBLE_EQ(s.rowHeight(1), s.tallestTextHeight(1) + 5);
    if (c.spannedColumns == 3) {
        // Column A was sized before the headline came: the third column takes what is missing,
        // plus 1.
        const double headlineWidth = s.widestTextWidth(1);
        // The three spanned columns together come out 1 wider than the headline. With a headline
        // of 60 over columns of 8 and 14, the third gets 60 - 22 + 1 = 39.
        EXPECT_NEAR(s.colWidth(3), headlineWidth - (s.colWidth(1) + s.colWidth(2)) + 1, 1e-9);
    } else {
        // A negative width means that none was set: the headline fits the two used columns, so the
        // third is left alone.
        EXPECT_LT(s.colWidth(3), 0);
    }
}

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadlineSpanTest,
    ::testing::Values(
        SpanCase{"Narrow", "Umsatz", false, 2},
        SpanCase{"Wide",
                 "Umsatzliste (gruppiert nach PLZ; Kundengruppe(n): A, B; alle Umsätze; alle PLZ)",
                 false, 3},
        SpanCase{"None", "Umsatzliste (gruppiert nach PLZ)", true, 0}),
    [](const ::testing::TestParamInfo<SpanCase>& p) { return std::string(p.param.name); });

// A class row whose class is not in the list (999) fails its line: the user is told, and no
// amount stands right of the last class column, under no caption.
TEST_F(GeneratorTest, ClassColumnsWithCaptionsAndAClassOutsideTheList) {
    // appendRow() gives the number of the new row. The next line addresses it as row 1, which
    // holds because the table starts out empty.
    form.criteria.ProdClsTable.setCell(form.criteria.ProdClsTable.appendRow(),
                                       exporter::class_column::kCode, "100");
    form.criteria.ProdClsTable.setCell(1, exporter::class_column::kDescription, "Obst");
    db->results[kMain] = Table{{"CompCurr2Symbol", "SumAmount", "AdrePlz"},
                               {{"€", 30.0, "10115"}, {"€", 4.0, "20095"}}};
    // The amounts of each postal code add up to its line in the main result: 10 + 12 + 8 = 30 and
    // 4. The rows also follow the same order of postal codes.
    db->results[kAmounts] = Table{{"CompCurr2Symbol", "SumAmount", "AdrePlz", "PrAmProductClass"},
                                  {{"€", 10.0, "10115", 100},
                                   {"€", 12.0, "10115", 200},
                                   {"€", 8.0, "10115", 999},
                                   {"€", 4.0, "20095", 200}}};
    db->results[kList] = Table{{"PrAmProductClass"}, {{100}, {200}}};
    ASSERT_TRUE(generate(kAmounts));
    EXPECT_EQ(db->opened, (std::vector<std::string>{kMain, kAmounts, kList}));
    // The class list is closed first; the other two stay open until the lines have been written.
    EXPECT_EQ(db->closed, (std::vector<std::string>{kList, kMain, kAmounts}));

    const std::vector<std::string> all = lines();
    EXPECT_NE(std::find(all.begin(), all.end(), "Ermitteln der Produktklassen..."), all.end());

    const XlsSheet sheet = inspect(file);
    ASSERT_NE(sheet.at(1, 2), nullptr);
    EXPECT_EQ(sheet.cell(1, 2).value, "Obst");
    // Class 200 is not among the company's classes: its caption is empty, its column filled.
    EXPECT_TRUE(sheet.at(1, 3) == nullptr || sheet.cell(1, 3).value.empty());
    EXPECT_DOUBLE_EQ(std::stod(sheet.cell(2, 2).value), 10.0);
    EXPECT_DOUBLE_EQ(std::stod(sheet.cell(2, 3).value), 12.0);
    // Class 999 is not in the class list (its amounts make 0 over the list, say), but a line
    // has an amount of it: its column comes after the listed ones.
    EXPECT_DOUBLE_EQ(std::stod(sheet.cell(2, 4).value), 8.0);
    EXPECT_EQ(sheet.at(2, 5), nullptr);
    EXPECT_EQ(session.errorBox->shownCount(), 0);
    // A class without an amount on a line shows 0 and not an empty cell. For 20095 this holds for
    // class 100 and for the added column of class 999.
    EXPECT_DOUBLE_EQ(std::stod(sheet.cell(3, 2).value), 0.0);
    EXPECT_DOUBLE_EQ(std::stod(sheet.cell(3, 3).value), 4.0);
    EXPECT_DOUBLE_EQ(std::stod(sheet.cell(3, 4).value), 0.0);
    EXPECT_NE(sheet.cell(2, 2).format.find("€"), std::string::npos);
}

TEST_F(GeneratorTest, AListBeyondTheWorksheetIsRefusedBeforeTheSheetIsBuilt) {
    // With headline and captions this makes 65,535 + 2 = 65,537 rows, one more than an .xls
    // worksheet holds.
    db->results[kMain] = plzLines(65535);
    db->results[kAmounts] =
        Table{{"CompCurr2Symbol", "SumAmount", "AdrePlz", "PrAmProductClass"}, {}};
    EXPECT_FALSE(generate(kAmounts));
    // The class list is never asked for; both statements are closed, which stops them.
    EXPECT_EQ(db->opened, (std::vector<std::string>{kMain, kAmounts}));
    EXPECT_EQ(db->closed, (std::vector<std::string>{kMain, kAmounts}));
    // No caption was written, so the refusal came before the sheet was touched.
    EXPECT_EQ(form.fpSpread1.cell(1, 2), nullptr);
    ASSERT_EQ(toolkit.messageBoxes().size(), 1u);
    const ui::MessageBoxRequest& box = toolkit.messageBoxes()[0].request;
    EXPECT_EQ(box.title, "Nicht möglich!");
    EXPECT_EQ(box.icon, ui::MsgIcon::Exclamation);
    EXPECT_NE(box.text.find("65.537 Zeilen"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(ExcelFileGenerator::kDialogLargerFormatHint), std::string::npos)
        << box.text;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(lines().back(), "Beendet");
    EXPECT_FALSE(session.desktop->userInputDisabled());
    EXPECT_EQ(session.errorBox->shownCount(), 0);
}

TEST_F(GeneratorTest, AListBeyondAnXlsWorksheetIsWrittenAsOneXlsxWorksheet) {
    const int lines = 70000;
    db->results[kMain] = plzLines(lines);
    db->results[kAmounts] =
        Table{{"CompCurr2Symbol", "SumAmount", "AdrePlz", "PrAmProductClass"}, {}};
    // The class list is answered with no rows, so the run goes through the class steps but adds no
    // columns; that is why max_column below is 2.
    db->results[kList] = Table{{"PrAmProductClass"}, {}};
    // replace_extension changes the path it is called on, so it works on a copy and leaves the
    // fixture's file as it is.
    const fs::path xlsx = fs::path(file).replace_extension(".xlsx");
    // Called directly because the generate() helper passes no workbook format.
    ASSERT_TRUE(form.run.generator().generateExcelFile(
        kMain, kAmounts, xlsx.string(), 1, Value("Umsatzliste"), session.dir.path().string(), kList,
        sheet::WorkbookFormat::Xlsx));
    EXPECT_TRUE(toolkit.messageBoxes().empty());
    const auto dump = readWithOpenpyxl(xlsx, true);
    ASSERT_TRUE(dump.ok()) << dump.failure;
    // One sheet with 70,002 rows: the lines are neither split over several sheets nor cut off at
    // the .xls limit.
    EXPECT_NE(dump.out.find("\"sheets\": 1\n"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("\"sheet\": {\"name\": \"Tabelle1\", \"max_row\": " +
                            std::to_string(lines + 2) + ", \"max_column\": 2}"),
              std::string::npos)
        << dump.out;
}

TEST_F(GeneratorTest, MoreColumnsThanAWorksheetHoldsAreRefusedBeforeTheSheetIsBuilt) {
    db->results[kMain] = plzLines(1);
    db->results[kAmounts] =
        Table{{"CompCurr2Symbol", "SumAmount", "AdrePlz", "PrAmProductClass"}, {}};
    Table list{{"PrAmProductClass"}, {}};
    // Two columns for postal code and net amount plus 255 classes make 257, one more than an .xls
    // worksheet holds.
    for (int code = 1; code <= 255; ++code) list.rows.push_back({code});  // 2 + 255 columns
    db->results[kList] = list;
    EXPECT_FALSE(generate(kAmounts));
    ASSERT_EQ(toolkit.messageBoxes().size(), 1u);
    const std::string& text = toolkit.messageBoxes()[0].request.text;
    EXPECT_NE(text.find("257 Spalten; ein Arbeitsblatt im Format Excel 97-2003 (.xls) fasst "
                        "höchstens 256 Spalten."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(ExcelFileGenerator::kDialogLargerFormatHint), std::string::npos) << text;
    // The number of columns is known only after the class list has been read, so it is opened and
    // closed here, unlike in the refusal for too many rows.
    EXPECT_EQ(db->closed, (std::vector<std::string>{kList, kMain, kAmounts}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(form.fpSpread1.rows().empty() || form.fpSpread1.cell(1, 2) == nullptr);
}

// A list prints one page wide while its text keeps 8 pt scaled to the page, else across pages
// with its key columns on each: columns of equal width whose printed width scales the text of
// 10 pt to just above and just below 8 pt, per postal code (2 key columns) and per order (4).
TEST(PrintLayout, OnePageWideDownToEightPointsThenAcrossPagesWithTheKeyColumns) {
    struct Case {
        int keyColumns;
        double printedTextPoints;
        bool onePageWide;
    };
    // 8.05 and 7.95 lie just either side of the limit, and the pair at 7.95 differs only in the
    // number of key columns to repeat.
    const Case cases[] = {
        {2, 10.0, true}, {2, 8.05, true}, {2, 7.95, false}, {4, 7.95, false}, {4, 3.3, false}};
    for (const Case& c : cases) {
        sheet::Sheet s;
        const int columns = 42;
        // Text of 10 pt shrinks by the ratio of page width to list width, so the list must be 10 /
        // printed size times as wide as the page. For 8 pt that is 1.25 pages, shared equally by
        // the 42 columns.
        const double pointsEach =
            sheet::kA4LandscapePrintWidth * 10.0 / c.printedTextPoints / columns;
        // Turns points back into a column width in characters: 0.75 pt to a pixel, and 7 pixels
        // per character plus 5. A column of 30 pt is 40 pixels, and (40 - 5) / 7 = 5 characters.
        for (int j = 1; j <= columns; ++j) s.setColWidth(j, (pointsEach / 0.75 - 5.0) / 7.0);
        const sheet::PageLayout layout = ExcelFileGenerator::printLayout(s, 2, c.keyColumns);
        SCOPED_TRACE(c.printedTextPoints);
        EXPECT_TRUE(layout.landscape);
        EXPECT_EQ(layout.titleRowFirst, 1);
        EXPECT_EQ(layout.titleRowLast, 2);
        EXPECT_EQ(layout.frozenRows, 2);
        // In Excel's footer codes &C centres the text, &P is the page number and &N the number of
        // pages.
        EXPECT_EQ(layout.footer, "&CSeite &P von &N");
        EXPECT_EQ(layout.fitPagesWide, c.onePageWide ? 1 : 0);
        EXPECT_EQ(layout.fitPagesTall, 0);
        // The key columns repeat only when the list runs across several pages; on a single page
        // width both bounds are 0, which means no repeated columns.
        EXPECT_EQ(layout.titleColFirst, c.onePageWide ? 0 : 1);
        EXPECT_EQ(layout.titleColLast, c.onePageWide ? 0 : c.keyColumns);
    }
}

TEST(TooLargeMessage, RowsAndColumnsAtEachFormatsLimitsWithTheAdviceThatFits) {
    using sheet::WorkbookFormat;
    // Only the ends of the messages, since the table below compares the last characters.
    const std::string rowsAdvice = "exportieren Sie die Umsatzliste in mehreren Teilen.";
    const std::string columnsAdvice = "auf weniger Produktklassen ein.";
    struct Case {
        WorkbookFormat format;
        int64_t lines;
        int32_t captionRows;
        int64_t columns;
        std::string advice;  // "" when the list fits
    };
    // The rows of a sheet are the lines plus the caption rows: 65,534 + 2 and 65,535 + 1 both make
    // 65,536 and fit, while 65,535 + 2 does not. The hint about the larger format is expected only
    // where an .xlsx would hold the list; 1,048,575 + 2 rows or 16,385 columns exceed that as
    // well, so the advice is to export less at a time.
    const Case cases[] = {
        {WorkbookFormat::Xls, 65534, 2, 2, ""},
        {WorkbookFormat::Xls, 65535, 2, 2, "HINWEIS"},
        {WorkbookFormat::Xls, 65535, 1, 2, ""},
        {WorkbookFormat::Xls, 65536, 1, 2, "HINWEIS"},
        {WorkbookFormat::Xls, 10, 2, 256, ""},
        {WorkbookFormat::Xls, 10, 2, 257, "HINWEIS"},
        {WorkbookFormat::Xls, 1048575, 2, 4, rowsAdvice},  // beyond an .xlsx too
        {WorkbookFormat::Xls, 10, 2, 16385, columnsAdvice},
        {WorkbookFormat::Xlsx, 1048574, 2, 4, ""},
        {WorkbookFormat::Xlsx, 1048575, 2, 4, rowsAdvice},
        {WorkbookFormat::Xlsx, 1048576, 1, 16384, rowsAdvice},
        {WorkbookFormat::Xlsx, 10, 2, 16384, ""},
        {WorkbookFormat::Xlsx, 10, 2, 16385, columnsAdvice},
    };
    for (const Case& c : cases) {
        const std::string message = ExcelFileGenerator::tooLargeMessage(
            c.format, c.lines, c.captionRows, c.columns, "HINWEIS");
        const std::string where = std::to_string(c.lines) + " lines, " +
                                  std::to_string(c.captionRows) + " caption rows, " +
                                  std::to_string(c.columns) + " columns";
        if (c.advice.empty()) {
            EXPECT_EQ(message, "") << where;
            continue;
        }
        // Without this check a shorter message would make the subtraction wrap around, and substr
        // would throw.
        ASSERT_GE(message.size(), c.advice.size()) << where;
        EXPECT_EQ(message.substr(message.size() - c.advice.size()), c.advice)
            << where << ": " << message;
    }
    // Checks the whole text once, as the table looks only at its end.
    EXPECT_EQ(ExcelFileGenerator::tooLargeMessage(WorkbookFormat::Xls, 65535, 2, 2, "HINWEIS"),
              "Die Tabelle umfasst 65.537 Zeilen; ein Arbeitsblatt im Format Excel 97-2003 (.xls) "
              "fasst höchstens "
              "65.536 Zeilen. Es wurde keine Datei geschrieben.\r\n\r\nHINWEIS");
    // Dots are set every three digits from the right; up to 999 there is none.
    EXPECT_EQ(sheet::groupedNumber(1234567), "1.234.567");
    EXPECT_EQ(sheet::groupedNumber(999), "999");
}

TEST_F(GeneratorTest, AFailingStatementIsReportedAndShownAsTheLastLineBeforeTheEnd) {
    // The first two statements succeed, so the failure comes in the middle of a run, with two
    // record sets already open.
    db->results[kMain] = plzLines(2);
    db->results[kAmounts] =
        Table{{"CompCurr2Symbol", "SumAmount", "AdrePlz", "PrAmProductClass"}, {}};
    // kList is unknown: the database refuses it.
    EXPECT_FALSE(generate(kAmounts));
    ASSERT_EQ(session.errorBox->shownCount(), 1);
    EXPECT_EQ(session.errorBox->lastShown()->ProcedurName, "generateExcelFile");
    const std::vector<std::string> all = lines();
    ASSERT_GE(all.size(), 2u);
    // The error line stands just before "Beendet", so the closing line is written after a failure
    // too.
    EXPECT_EQ(all[all.size() - 2], "Fehler: Unbekannte Abfrage: LIST (3000)");
    EXPECT_EQ(all.back(), "Beendet");
    EXPECT_TRUE(db->closed.empty());  // the error path only releases the record sets
    EXPECT_FALSE(fs::exists(file));
    // Input and pointer must be restored on the error path as well, or the user would be left with
    // a locked window.
    EXPECT_FALSE(session.desktop->userInputDisabled());
    EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default);
}

}  // namespace
}  // namespace velmora::testing
