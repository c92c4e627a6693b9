// Whole workbooks, read back by readers that no one here wrote: xlrd for values and
// formatting, libfreexl (strict about the shared strings) and gnumeric's ssconvert for values.
// Also: refusals beyond the format's limits and failed writes, which must leave an existing
// workbook as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <set>

#include <sched.h>
#include <sys/resource.h>

#include "session/failure.h"
#include "sheet/sheet.h"
#include "sheet/xls_writer.h"
#include "test_support/temp_dir.h"
#include "test_support/xls_readers.h"

namespace velmora::sheet {
namespace {

namespace fs = std::filesystem;
namespace test = velmora::testing;
using test::JsonObject;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string and no error, so a
// comparison with a known non-empty text also fails when the file is gone.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream is a temporary, so the text is flushed and the file
// closed before the function returns.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Lists one level only, and directories count as well as files. Comparing the whole set finds a
// missing file and a leftover one alike, whatever order the directory is read in.
std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

class WorkbookTest : public ::testing::Test {
protected:
    // create_directory makes just the last level, so m_scratch must already exist. It is a fixture
    // step because the tests compare the full content of m_dir and need it empty at the start.
    void SetUp() override { fs::create_directory(m_dir); }

    // The order of these three members matters: each later one is initialised from the one before
    // it.
    test::TempDir m_temp{"velmora-sheet"};
    const fs::path m_scratch = m_temp.path();  // for the readers' own files
    // Kept apart from m_scratch so that filesIn(m_dir) can be compared with an exact set of names,
    // without the files the readers create.
    const fs::path m_dir =
        m_scratch / "export";  // the export directory: workbooks and Log.txt only
};

// What one workbook cell must be, as xlrd reports it.
struct Expected {
    int row;  // 0-based, as in the workbook
    int col;
    std::string type;  // "text", "number", "blank"
    std::string text;
    // Compared when type is "number"; for the other types `text` is compared instead.
    double number = 0;
    double sizePt = 10;
    bool bold = false;
    bool italic = false;
    std::string halign;
    std::string format;
};

// A sales list as the export lays it out: a merged bold italic headline, bold right-aligned
// captions, text, number and currency cells, a missing postal code, texts with umlauts and
// characters outside Latin-1, and the header row filled but never written.
class SalesList {
public:
    // Columns that hold data. The headline's merge covers one more, which is why the tests expect
    // kCols + 1 = 5 used columns.
    static constexpr int kCols = 4;

    // Fills the sheet and records beside each step what a reader must report for it, so a change
    // to a cell here needs the same change in its add(). The vectors are appended to and not
    // cleared: call it once per object.
    void build(Sheet& s) {
        const char* plz[] = {"10115", "Łódź", "", "中文 – Grüße"};
        const double amounts[] = {-1234.56, 0, 99.5, 1234567.89};
        const double classA[] = {0, 17.25, -0.5, 1000};
        const int ids[] = {4711, 12, 65535, 2147483647};
        const int rows = 4;
        s.reset();
        s.setProperty("Gitter", false);
        // Both limits come to 506, far beyond the cells filled below. The tests still expect 6
        // rows and 5 columns, so the limits must not leak into the saved area.
        s.setMaxCols(kCols + 502);
        s.setMaxRows(rows + 502);
        s.selectBlock(0, 0, kCols - 1, 0);
        // One tab-separated text per column of row 0. There is deliberately no add() for it: if
        // this row reached the workbook, the comparison of cell counts would fail.
        s.fillBlock("PLZ\tUmsatz-Netto\tKlasse Ä\tKunden-ID");
        const char* captions[] = {"PLZ", "Umsatz Netto", "Klasse Ä €", "Kunden-ID"};
        for (int j = 1; j <= kCols; ++j) {
            // selectCell takes the column first and counts from 1, Expected takes the row first
            // and counts from 0. Caption j = 2 is set at (2, 2) and expected at row 1, column 1.
            s.selectCell(j, 2);
            s.setFontName("Arial");
            s.setFontSize(10);
            s.setFontBold(true);
            s.setFontItalic(false);
            s.setCellType(CellType::Text);
            s.setHAlign(HAlign::Right);
            s.setValue(captions[j - 1]);
            add({1, j - 1, "text", captions[j - 1], 0, 10, true, false, "right", "General"});
        }
        for (int i = 0; i < rows; ++i) {
            // Rows 1 and 2 belong to the headline and the captions. The first record goes to sheet
            // row 3 (workbook row 2) and the fourth to sheet row 6, the last used row.
            const int r = i + 3;
            s.setRow(r);
            s.setCol(1);
            s.setFontName("Arial");
            s.setFontSize(10);
            s.setCellType(CellType::Text);
            s.setHAlign(HAlign::Right);
            s.setValue(plz[i]);
            // An empty text is still expected in the workbook, as a blank cell that keeps its font
            // and alignment.
            add({r - 1, 0, *plz[i] ? "text" : "blank", plz[i], 0, 10, false, false, "right",
                 "General"});
            // The expected format code uses "," for thousands and "." for decimals although the
            // sheet is given the German characters: number format codes are stored with fixed
            // separators, and the program showing them applies the local ones.
            currency(s, 2, amounts[i]);
            add({r - 1, 1, "number", "", amounts[i], 10, false, false, "general",
                 "#,##0.00 \"€\""});
            currency(s, 3, classA[i]);
            add({r - 1, 2, "number", "", classA[i], 10, false, false, "general", "#,##0.00 \"€\""});
            s.setCol(4);
            s.setFontName("Arial");
            s.setFontSize(10);
            s.setCellType(CellType::Number);
            s.setNumberDecimals(0);
            // The largest id, 2147483647, equals this maximum, so the upper bound itself has to be
            // accepted.
            s.setNumberMax(2147483647);
            s.setValue(ids[i]);
            add({r - 1, 3, "number", "", double(ids[i]), 10, false, false, "general", "0"});
        }
        double total = 0;
        for (int j = 1; j <= kCols; ++j) {
            // Measured while column 1 holds just captions and postal codes. Setting the headline
            // before this loop would widen the first column to the headline's width.
            const double w = s.widestTextWidth(j);
            s.setColWidth(j, w + 1);
            // The .xls format keeps widths in 1/256 of a character: a width of 12.5 is expected
            // back as 3200.
            widths.push_back(std::lround((w + 1) * 256));
            total += w + 1;
        }
        s.selectCell(1, 1);
        s.setFontName("Arial");
        s.setFontSize(12);
        s.setFontBold(true);
        s.setFontItalic(true);
        s.setCellType(CellType::Text);
        s.setHAlign(HAlign::Left);
        s.setValue(headline);
        add({0, 0, "text", headline, 0, 12, true, true, "left", "General"});
        // The headline is wider than the four columns: one more column takes the rest.
        const double w1 = s.widestTextWidth(1);
        // Guards the subtraction below: were the headline narrower than the four columns, the
        // extra column would get a width too small or even negative.
        EXPECT_GT(w1, total);
        // `total` already contains the padding of the four columns. With total = 60 and w1 = 75
        // the fifth column becomes 16 wide, and the five together exceed the headline by 1.
        s.setColWidth(kCols + 1, w1 - total + 1);
        widths.push_back(std::lround((w1 - total + 1) * 256));
        // The third argument is the number of columns spanned, the fourth the number of rows: five
        // columns in one row, A1:E1.
        s.addCellSpan(1, 1, kCols + 1, 1);
        // The headline's merge holds a blank in the headline's format in each further cell.
        for (int c = 1; c <= kCols; ++c)
            add({0, c, "blank", "", 0, 12, true, true, "left", "General"});
        const double h = s.tallestTextHeight(1);
        s.setRowHeight(1, h + 5);
        // Heights are kept in twips, a twentieth of a point: 20 points are expected back as 400.
        headlineTwips = std::lround((h + 5) * 20);
        // The headline cannot be a sheet name as it stands: it holds ":", "[", "]" and "/" and is
        // longer than the 31 characters Excel allows. Saving has to adapt it and report the
        // change.
        s.setSheetName(headline);
        PageLayout layout;
        layout.landscape = true;
        // Only the width is fixed to one page; the number of pages in height stays open, which
        // gnumeric reports as cols="1" rows="0".
        layout.fitPagesWide = 1;
        layout.titleRowFirst = 1;
        layout.titleRowLast = 2;
        // The same two rows that repeat in print also stay in view, so the scrolling part begins
        // at A3.
        layout.frozenRows = 2;
        s.setPageLayout(layout);
    }

    const std::string headline = "Umsatzliste: Łódź – € 中 Grüße [PLZ 10000/99999] 2005";
    // In the order of filling, not by position; look cells up with find(). After build() there are
    // 25: 4 captions, 16 values, the headline and the 4 blanks of its merge.
    std::vector<Expected> cells;
    // In 1/256 of a character, indexed by the column counted from 0, with the headline's extra
    // column last.
    std::vector<long> widths;
    // Height of the headline row, the one row whose height is set.
    long headlineTwips = 0;

private:
    void add(Expected e) { cells.push_back(std::move(e)); }
    // Writes into the row the caller chose with setRow(); only the column is set here. No
    // alignment is set either, and "general" is expected although the cell before it was
    // right-aligned: an alignment must not carry over to the next cell.
    static void currency(Sheet& s, int col, double value) {
        s.setCol(col);
        s.setFontName("Arial");
        s.setFontSize(10);
        s.setCellType(CellType::Currency);
        s.setCurrencyDecimals(2);
        s.setCurrencyDecimalChar(",");
        s.setCurrencySymbol("€");
        s.setCurrencyThousandsChar(".");
        s.setCurrencyShowSymbol(true);
        s.setCurrencyShowSeparator(true);
        s.setValue(value);
    }
};

// Returns nullptr where nothing is expected. The pointer goes into `cells` and holds only until
// that vector changes.
const Expected* find(const std::vector<Expected>& cells, int row, int col) {
    for (const Expected& e : cells) {
        if (e.row == row && e.col == col) return &e;
    }
    return nullptr;
}

// A cell as a reader reports it (type, value, font, alignment, number format) against what it
// must be.
void expectCell(const JsonObject& got, const Expected& e) {
    // The reference, such as "A1", goes into each message, since the checks run in a loop over all
    // cells.
    const std::string& ref = got.at("ref");
    EXPECT_EQ(got.at("type"), e.type) << ref;
    // The reader prints numbers as decimal text, so they are compared with a small tolerance. A
    // blank takes the other branch, where its expected text is empty.
    if (e.type == "number") {
        EXPECT_NEAR(std::stod(got.at("value")), e.number, 1e-9) << ref;
    } else {
        EXPECT_EQ(got.at("value"), e.text) << ref;
    }
    EXPECT_EQ(got.at("font_name"), "Arial") << ref;
    EXPECT_EQ(std::stod(got.at("font_size_pt")), e.sizePt) << ref;
    EXPECT_EQ(got.at("bold"), e.bold ? "true" : "false") << ref;
    EXPECT_EQ(got.at("italic"), e.italic ? "true" : "false") << ref;
    EXPECT_EQ(got.at("halign"), e.halign) << ref;
    EXPECT_EQ(got.at("number_format"), e.format) << ref;
}

// Checks a CSV value table (one line per workbook row) against the expected cells.
void expectValues(const std::string& reader, const std::vector<std::vector<std::string>>& table,
                  const std::vector<Expected>& cells, int rows, int cols) {
    // In a helper, ASSERT_EQ leaves the helper and not the test that called it. Here it keeps the
    // loop from indexing rows that do not exist.
    ASSERT_EQ(table.size(), static_cast<size_t>(rows)) << reader;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // A line may have fewer fields than `cols`; those missing at its end count as empty.
            const std::string got = c < static_cast<int>(table[r].size()) ? table[r][c] : "";
            const Expected* e = find(cells, r, c);
            // A CSV cannot tell a blank cell from an absent one, so both must be empty. This also
            // catches a value in a place where none is expected.
            if (e == nullptr || e->type == "blank") {
                EXPECT_EQ(got, "") << reader << " row " << r << " col " << c;
            } else if (e->type == "text") {
                EXPECT_EQ(got, e->text) << reader << " row " << r << " col " << c;
            } else {
                // An empty or non-numeric field makes stod throw, which gtest reports as a failure
                // of the test.
                EXPECT_NEAR(std::stod(got), e->number, 1e-9)
                    << reader << " row " << r << " col " << c;
            }
        }
    }
}

// The sales list's page layout as gnumeric takes it in: landscape A4 one page wide, the headline
// and caption rows as print titles (`titleRows`: how gnumeric names rows 1 and 2 of the
// format's worksheet), both frozen, the headline merged.
void expectSalesListLayout(const test::ReaderOutput& layout, const std::string& titleRows) {
    ASSERT_TRUE(layout.ok()) << layout.failure;
    // The elements of the list must share one type for the loop to compile, hence
    // titleRows.c_str() among the literals. Each is searched for as plain text, so the attributes
    // must appear in exactly this order and spelling.
    for (const std::string expected :
         {"<gnm:orientation>landscape</gnm:orientation>", "<gnm:paper>iso_a4</gnm:paper>",
          "<gnm:Scale type=\"size_fit\" cols=\"1\" rows=\"0\"/>",
          "<gnm:name>Print_Titles</gnm:name>",
          "<gnm:FreezePanes FrozenTopLeft=\"A1\" UnfrozenTopLeft=\"A3\"/>",
          "<gnm:Merge>A1:E1</gnm:Merge>", titleRows.c_str()}) {
        EXPECT_NE(layout.out.find(expected), std::string::npos) << expected;
    }
}

TEST_F(WorkbookTest, SalesListReadsBackInEveryReader) {
    Sheet sheet;
    SalesList list;
    list.build(sheet);
    const fs::path file = m_dir / "Umsatzliste.xls";
    const SaveResult result = sheet.saveAsExcel(file.string(), (m_dir / "Log.txt").string());
    // Headline, captions and four records. The fifth column comes from the headline's merge alone.
    EXPECT_EQ(result.rows, 6);
    EXPECT_EQ(result.cols, SalesList::kCols + 1);
    EXPECT_TRUE(result.sheetNameChanged);
    // An exact comparison, so a temporary file left behind by the save would fail it.
    EXPECT_EQ(filesIn(m_dir), (std::set<std::string>{"Umsatzliste.xls", "Log.txt"}));

    const auto inspect = test::readWithXlrd(file);
    ASSERT_TRUE(inspect.ok()) << inspect.failure;
    // xlrd can read a damaged workbook and merely complain about it, so its messages must be empty
    // too.
    EXPECT_NE(inspect.out.find("\"reader_messages\": []"), std::string::npos);
    EXPECT_EQ(test::stringField(inspect.out, "name"), XlsWriter::validSheetName(list.headline));
    // The line above compares with the writer's own function and would accept an error made there.
    // This one spells the name out: ":" and "[" become "_", and the text is cut after 31
    // characters.
    EXPECT_EQ(test::stringField(inspect.out, "name"), "Umsatzliste_ Łódź – € 中 Grüße _");
    EXPECT_NE(inspect.out.find("\"nrows\": 6,"), std::string::npos) << "only the used area";
    EXPECT_NE(inspect.out.find("\"ncols\": 5,"), std::string::npos) << "the headline's column";

    const std::vector<JsonObject> cells = test::inspectCells(inspect.out);
    // Equal counts together with the lookup of each reported cell below: a missing cell shows
    // here, an unexpected one as a null pointer there.
    ASSERT_EQ(cells.size(), list.cells.size());
    for (const JsonObject& got : cells) {
        const Expected* e = find(list.cells, std::stoi(got.at("row")), std::stoi(got.at("col")));
        ASSERT_NE(e, nullptr) << got.at("ref");
        expectCell(got, *e);
        // An .xls font states bold twice, as a flag bit and as a weight (700 against 400). Readers
        // differ in which they look at, so the two must agree.
        EXPECT_EQ(got.at("font_bold_flag_bit"), e->bold ? "true" : "false") << got.at("ref");
        EXPECT_EQ(got.at("font_weight"), e->bold ? "700" : "400") << got.at("ref");
    }
    const auto merged = test::objectsAfter(inspect.out, "merged_ranges");
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].at("ref"), "A1:E1");
    const auto widths = test::objectsAfter(inspect.out, "column_widths");
    ASSERT_EQ(widths.size(), list.widths.size());
    for (size_t j = 0; j < widths.size(); ++j) {
        EXPECT_EQ(std::stoi(widths[j].at("col")), static_cast<int>(j));
        EXPECT_EQ(std::stol(widths[j].at("width")), list.widths[j]) << j;
    }
    const auto heights = test::objectsAfter(inspect.out, "row_heights");
    // Rows without a height of their own must not be listed, which leaves the headline row.
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_EQ(heights[0].at("row"), "0");
    EXPECT_EQ(std::stol(heights[0].at("height_twips")), list.headlineTwips);
    const auto formats = test::objectsAfter(inspect.out, "cell_xfs");
    EXPECT_FALSE(formats.empty());
    // The flags mark the attribute groups a cell format sets itself. Without them a reader may
    // take the font, alignment or number format from the parent style instead.
    for (const auto& xf : formats) {
        EXPECT_EQ(xf.at("used_number_format"), "true");
        EXPECT_EQ(xf.at("used_font"), "true");
        EXPECT_EQ(xf.at("used_alignment"), "true");
    }

    const auto freexl = test::readWithFreexl(file);
    ASSERT_TRUE(freexl.ok()) << freexl.failure;
    expectValues("libfreexl", freexl.rows, list.cells, 6, SalesList::kCols + 1);

    const auto gnumeric = test::gnumericValues(file, m_scratch);
    ASSERT_TRUE(gnumeric.ok()) << gnumeric.failure;
    expectValues("gnumeric", test::parseCsv(gnumeric.out), list.cells, 6, SalesList::kCols + 1);

    // The page layout as gnumeric takes it in: landscape A4 one page wide, the headline and
    // caption rows as print titles, both frozen.
    expectSalesListLayout(test::gnumericDocument(file, m_scratch), "!$A$1:$IV$2</gnm:value>");
}

TEST_F(WorkbookTest, SeventyThousandStringsSurviveTheContinueSplits) {
    // 35,000 lines of two distinct texts; every 997th line carries long texts, compressed
    // and UTF-16, so that strings are split inside their characters as well as between them.
    const int rows = 35000;
    Sheet sheet;
    sheet.setMaxCols(2 + 502);
    sheet.setMaxRows(rows + 502);
    std::vector<Expected> expected;
    for (int r = 1; r <= rows; ++r) {
        // Each text carries its row number, so no two of the 70,000 are equal and none can share
        // an entry in the string table. The "ü" still fits one byte per character; the "Ł" and "€"
        // below force UTF-16.
        std::string a = "Kunde " + std::to_string(r) + " Müller";
        std::string b = "Łódź " + std::to_string(r) + " €";
        if (r % 997 == 0) {
            // The remainders vary the lengths so that the record boundaries fall at different
            // places within the texts. Row 997 gets 5000 + 9 letters and 3 digits, 5012 one-byte
            // characters; its second text has 3000 + 3 ideographs and 3 digits, 6012 bytes in
            // UTF-16.
            a = std::string(5000 + r % 13, 'x') + std::to_string(r);
            b.clear();
            for (int k = 0; k < 3000 + r % 7; ++k) b += "中";
            b += std::to_string(r);
        }
        sheet.setRow(r);
        sheet.setCol(1);
        sheet.setValue(a);
        sheet.setCol(2);
        sheet.setValue(b);
        // Only position and text are compared in this test; alignment and format stay empty.
        expected.push_back({r - 1, 0, "text", a, 0, 10, false, false, "", ""});
        expected.push_back({r - 1, 1, "text", b, 0, 10, false, false, "", ""});
    }
    const fs::path file = m_dir / "gross.xls";
    const SaveResult result = sheet.saveAsExcel(file.string(), (m_dir / "Log.txt").string());
    EXPECT_EQ(result.strings, 70000u);

    // Counts all mismatches but reports the first five one by one: a single shifted string could
    // otherwise produce tens of thousands of messages. ASSERT_EQ needs the lambda to return void
    // and leaves just the lambda.
    auto values = [&](const std::string& reader, const test::CsvRows& table) {
        ASSERT_EQ(table.size(), static_cast<size_t>(rows)) << reader;
        int wrong = 0;
        for (const Expected& e : expected) {
            const auto& line = table[e.row];
            const std::string got = e.col < static_cast<int>(line.size()) ? line[e.col] : "";
            if (got != e.text && ++wrong <= 5)
                ADD_FAILURE() << reader << " " << e.row << "," << e.col;
        }
        EXPECT_EQ(wrong, 0) << reader;
    };
    const auto inspect = test::xlrdValues(file);
    ASSERT_TRUE(inspect.ok()) << inspect.failure;
    values("xlrd", test::parseCsv(inspect.out));

    const auto freexl = test::readWithFreexl(file);
    ASSERT_TRUE(freexl.ok()) << freexl.failure;
    // libfreexl's own count of the string table must agree with the one the save returned.
    EXPECT_EQ(freexl.stringCount, 70000u);
    values("libfreexl", freexl.rows);

    const auto gnumeric = test::gnumericValues(file, m_scratch);
    ASSERT_TRUE(gnumeric.ok()) << gnumeric.failure;
    values("gnumeric", test::parseCsv(gnumeric.out));
}

TEST_F(WorkbookTest, TheLastRowAndColumnTheFormatHoldsAreWritten) {
    // Two workbooks, so that no reader has to hold a 65536 x 256 grid.
    const struct {
        int col;
        int row;
        const char* size;
        const char* cell;
    } cases[] = {
        {1, 65536, "\"nrows\": 65536, \"ncols\": 1,",
         "\"ref\": \"A65536\", \"type\": \"number\", \"value\": 42,"},
        {256, 1, "\"nrows\": 1, \"ncols\": 256,",
         "\"ref\": \"IV1\", \"type\": \"number\", \"value\": 42,"},
    };
    for (const auto& c : cases) {
        Sheet sheet;
        // The sheet's limits lie beyond the format's, so the sheet does not stand in the way of
        // the last row or column.
        sheet.setMaxRows(65536 + 502);
        sheet.setMaxCols(256 + 502);
        sheet.selectCell(1, 1);
        sheet.setValue("erste");
        sheet.selectCell(c.col, c.row);
        sheet.setValue(42.0);
        // Both cases use the same name. Each workbook is read before the next save replaces it.
        const fs::path file = m_dir / "voll.xls";
        sheet.saveAsExcel(file.string(), (m_dir / "Log.txt").string());
        const auto inspect = test::readWithXlrd(file);
        ASSERT_TRUE(inspect.ok()) << inspect.failure;
        // `size` puts both counts on one line, so line breaks are removed and runs of spaces
        // reduced to one before the search. `cell` is looked for in the output as it came.
        std::string flat;
        for (char ch : inspect.out) {
            if (ch != '\n') flat += ch;
        }
        EXPECT_NE(inspect.out.find(c.cell), std::string::npos) << c.cell;
        EXPECT_NE(std::regex_replace(flat, std::regex(" +"), " ").find(c.size), std::string::npos)
            << c.size;
    }
}

TEST_F(WorkbookTest, AWorkbookBeyondSevenMegabytesIsReadBack) {
    // Beyond 109 FAT sectors (about 7 MB) the compound file needs DIFAT sectors. Its 480,000
    // cells are measured in parts side by side (on more than one processor); the last columns
    // hold whole numbers, which go into MULRK records.
    const int rows = 60000;
    const int cols = 8;
    // Columns 1 to 5 get fractions, 6 to 8 whole numbers: row 3 has 302.25 in column 2 and 36 in
    // column 6. A quarter is exact in binary, so the values can be compared without a tolerance.
    auto value = [](int r, int c) { return c <= 5 ? r * 100.0 + c + 0.25 : r * 10.0 + c; };
    Sheet sheet;
    sheet.setMaxRows(rows + 502);
    for (int r = 1; r <= rows; ++r) {
        sheet.setRow(r);
        for (int c = 1; c <= cols; ++c) {
            sheet.setCol(c);
            sheet.setCellType(CellType::Currency);
            sheet.setValue(value(r, c));
        }
    }
    const fs::path file = m_dir / "gross.xls";
    sheet.saveAsExcel(file.string(), (m_dir / "Log.txt").string());
    // The header of a compound file has room for 109 FAT sector numbers, each sector holding 128
    // entries for blocks of 512 bytes: 7,143,424 bytes. A smaller file would never reach the DIFAT
    // sectors this test is about.
    ASSERT_GT(fs::file_size(file), 109u * 128 * 512);
    {
        // Saved again on one processor, measured in one part: the same bytes.
        cpu_set_t all, one;
        // Keeps the present mask, both to choose a processor from it and to restore it afterwards.
        ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
        CPU_ZERO(&one);
        // Takes the first processor the process may use. Number 0 need not be among them, for
        // instance in a container with a restricted set.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        // Applies to the calling thread; threads it starts from here on inherit the mask.
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const fs::path alone = m_dir / "gross-ein-Prozessor.xls";
        sheet.saveAsExcel(alone.string(), (m_dir / "Log.txt").string());
        // Restored before the comparison, so the rest of the test process runs on all its
        // processors again.
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        // EXPECT_TRUE instead of EXPECT_EQ, so that a failure does not print two files of several
        // megabytes. Equal bytes also mean that nothing in the workbook may change from one save
        // to the next.
        EXPECT_TRUE(readFile(alone) == readFile(file))
            << "measuring in parts gave other bytes than in one";
    }

    auto check = [&](const std::string& reader, const test::CsvRows& table) {
        ASSERT_EQ(table.size(), static_cast<size_t>(rows)) << reader;
        int wrong = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const double want = value(r + 1, c + 1);
                // The length is checked first, so a short line counts as wrong and is not read
                // past its end. value() counts from 1, the table from 0.
                if ((table[r].size() <= static_cast<size_t>(c) || std::stod(table[r][c]) != want) &&
                    ++wrong <= 5) {
                    ADD_FAILURE() << reader << " " << r << "," << c;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << reader;
    };
    const auto inspect = test::xlrdValues(file);
    ASSERT_TRUE(inspect.ok()) << inspect.failure;
    check("xlrd", test::parseCsv(inspect.out));
    const auto freexl = test::readWithFreexl(file);
    ASSERT_TRUE(freexl.ok()) << freexl.failure;
    check("libfreexl", freexl.rows);
}

struct LimitCase {
    // Used as the suffix of the test's name and when gtest prints the parameter.
    const char* name;
    WorkbookFormat format;
    // A plain function pointer, so the lambdas in the list below cannot capture anything.
    void (*fill)(Sheet&);
    // Only the beginning of the expected text; a case may leave off the rest.
    const char* message;
};

// `count` rows with a number in column 1.
void fillRows(Sheet& s, int count) {
    s.setMaxRows(count + 502);
    for (int r = 1; r <= count; ++r) {
        s.selectCell(1, r);
        s.setValue(double(r));
    }
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of LimitCase.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// WorkbookTest already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class WorkbookLimits : public WorkbookTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(WorkbookLimits, ASheetBeyondTheFormatIsRefusedAndNothingIsWritten) {
    const LimitCase& c = GetParam();
    Sheet sheet;
    c.fill(sheet);
    const std::string name = "Umsatzliste" + std::string(fileExtension(c.format));
    const fs::path file = m_dir / name;
    // A workbook already stands under the target's name, so the test can tell a refusal before
    // writing from one that has damaged the old file.
    writeFile(file, "alte Arbeitsmappe");
    try {
        sheet.save(c.format, file.string(), (m_dir / "Log.txt").string());
        // FAIL() records the failure and returns; it does not throw a Failure, so the handler
        // below cannot swallow it.
        FAIL() << "not refused";
    } catch (const Failure& f) {
        // rfind with position 0 can match only at the start, so this tests that the description
        // begins with the message.
        EXPECT_EQ(f.description().rfind(c.message, 0), 0u) << f.description();
        EXPECT_NE(f.description().find("Es wurde keine Datei geschrieben"), std::string::npos);
    }
    EXPECT_EQ(readFile(file), "alte Arbeitsmappe");
    EXPECT_EQ(filesIn(m_dir), (std::set<std::string>{name, "Log.txt"}));
    // A refused save is logged as well, with the same message.
    EXPECT_NE(readFile(m_dir / "Log.txt").find(c.message), std::string::npos);
}

// The messages are compared literally, so the counts appear as the user sees them, with German
// thousands separators.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkbookLimits,
    ::testing::Values(
        LimitCase{"Rows", WorkbookFormat::Xls, [](Sheet& s) { fillRows(s, 70000); },
                  "Die Tabelle umfasst 70.000 Zeilen; ein Arbeitsblatt im Format Excel 97-2003 "
                  "(.xls) fasst "
                  "höchstens 65.536 Zeilen."},
        LimitCase{"Columns", WorkbookFormat::Xls,
                  [](Sheet& s) {
                      s.setMaxCols(300 + 502);
                      // A single cell far to the right is enough: the column count follows the
                      // last used column, not the number of filled cells.
                      s.selectCell(300, 2);
                      s.setValue("zu weit rechts");
                  },
                  "Die Tabelle umfasst 300 Spalten; ein Arbeitsblatt im Format Excel 97-2003 "
                  "(.xls) fasst "
                  "höchstens 256 Spalten."},
        LimitCase{"SpanBeyondTheColumns", WorkbookFormat::Xls,
                  [](Sheet& s) {
                      s.setMaxCols(1000);
                      s.selectCell(1, 1);
                      s.setValue("Überschrift");
                      // Only A1 has a value. The merge alone reaches column 257, one beyond the
                      // limit, so merges have to count towards the used area.
                      s.addCellSpan(1, 1, 257, 1);
                  },
                  "Die Tabelle umfasst 257 Spalten;"},
        LimitCase{
            "CellText", WorkbookFormat::Xls,
            [](Sheet& s) {
                // Column 2, row 7: the message must name the cell as B7.
                s.selectCell(2, 7);
                s.setValue(std::string(40000, 'a'));
            },
            "Die Zelle B7 enthält 40.000 Zeichen; eine Zelle im Format Excel 97-2003 (.xls) fasst "
            "höchstens 32.767 Zeichen."},
        LimitCase{"XlsxRows", WorkbookFormat::Xlsx, [](Sheet& s) { fillRows(s, 1048577); },
                  "Die Tabelle umfasst 1.048.577 Zeilen; ein Arbeitsblatt im Format "
                  "Excel-Arbeitsmappe (.xlsx) "
                  "fasst höchstens 1.048.576 Zeilen."},
        LimitCase{"XlsxSpanBeyondTheColumns", WorkbookFormat::Xlsx,
                  [](Sheet& s) {
                      s.setMaxCols(20000);
                      s.selectCell(1, 1);
                      s.setValue("Überschrift");
                      // One column more than the 16,384 of an .xlsx worksheet, again reached by
                      // the merge alone.
                      s.addCellSpan(1, 1, 16385, 1);
                  },
                  "Die Tabelle umfasst 16.385 Spalten; ein Arbeitsblatt im Format "
                  "Excel-Arbeitsmappe (.xlsx) "
                  "fasst höchstens 16.384 Spalten."},
        LimitCase{"XlsxCellTextInUtf16Units", WorkbookFormat::Xlsx,
                  [](Sheet& s) {
                      std::string text;
                      // 16,384 characters of two UTF-16 units each make 32,768, one over the
                      // limit. Counting characters would let the text pass, and counting UTF-8
                      // bytes would report 65,536.
                      for (int i = 0; i < 16384; ++i)
                          text += "\xF0\x9F\x98\x80";  // beyond the BMP: 2 units
                      s.selectCell(3, 2);
                      s.setValue(text);
                  },
                  "Die Zelle C2 enthält 32.768 Zeichen; eine Zelle im Format Excel-Arbeitsmappe "
                  "(.xlsx) fasst "
                  "höchstens 32.767 Zeichen."},
        LimitCase{"NumberFormats", WorkbookFormat::Xls,
                  [](Sheet& s) {
                      s.setMaxRows(1000);
                      for (int r = 1; r <= 300; ++r) {
                          s.selectCell(1, r);
                          s.setCellType(CellType::Currency);
                          // Each row has its own symbol, W1 to W300, and so needs its own number
                          // format. The cells are few and small; it is the number of distinct
                          // formats that is refused.
                          std::string symbol = "W";
                          symbol += std::to_string(r);
                          s.setCurrencySymbol(symbol);
                          s.setValue(1.0);
                      }
                  },
                  "Die Tabelle hat zu viele verschiedene Zellformate"},
        LimitCase{"CellTextInUtf16Units", WorkbookFormat::Xls,
                  [](Sheet& s) {
                      std::string text;
                      // The same text as in the .xlsx case: both formats have to count UTF-16
                      // units.
                      for (int i = 0; i < 16384; ++i)
                          text += "\xF0\x9F\x98\x80";  // beyond the BMP: 2 units
                      s.selectCell(1, 1);
                      s.setValue(text);
                  },
                  "Die Zelle A1 enthält 32.768 Zeichen;"}),
    [](const ::testing::TestParamInfo<LimitCase>& caseInfo) {
        // gtest accepts only letters, digits and underscores here, and each name must be unique.
        return std::string(caseInfo.param.name);
    });

TEST_F(WorkbookTest, OnlyTheUsedAreaCountsForTheLimits) {
    Sheet sheet;
    // Both limits exceed what an .xls holds (256 columns, 65,536 rows), yet the save must succeed
    // because the one filled cell is C10: 10 rows and 3 columns.
    sheet.setMaxCols(1000);
    sheet.setMaxRows(100000);
    sheet.selectCell(3, 10);
    sheet.setValue("innen");
    sheet.setColWidth(900, 12);  // a size outside the used area is not written
    const fs::path file = m_dir / "klein.xls";
    const SaveResult result = sheet.saveAsExcel(file.string(), (m_dir / "Log.txt").string());
    EXPECT_EQ(result.rows, 10);
    EXPECT_EQ(result.cols, 3);
    const auto inspect = test::readWithXlrd(file);
    ASSERT_TRUE(inspect.ok()) << inspect.failure;
    EXPECT_NE(inspect.out.find("\"nrows\": 10,"), std::string::npos);
    EXPECT_NE(inspect.out.find("\"column_widths\": []"), std::string::npos);
}

TEST_F(WorkbookTest, AWriteThatFailsMidwayLeavesTheExistingWorkbook) {
    Sheet sheet;
    // Enough rows that the workbook exceeds the 64 KiB allowed below in either format; a file that
    // fitted would let the save succeed and the test fail.
    sheet.setMaxRows(20000);
    for (int r = 1; r <= 20000; ++r) {
        sheet.selectCell(1, r);
        sheet.setValue("Zeile " + std::to_string(r));
        // The row stays the one chosen by selectCell; only the column moves on.
        sheet.setCol(2);
        sheet.setValue(r * 1.5);
    }
    for (WorkbookFormat format : {WorkbookFormat::Xls, WorkbookFormat::Xlsx}) {
        const std::string name = "Umsatzliste" + std::string(fileExtension(format));
        SCOPED_TRACE(name);
        // Starts each format with an empty directory, so the set of names at the end concerns this
        // save alone.
        fs::remove_all(m_dir);
        fs::create_directory(m_dir);
        const fs::path file = m_dir / name;
        writeFile(file, "alte Arbeitsmappe");
        writeFile(m_dir / "Log.txt", "");
        // The process may write no file beyond 64 KiB: the workbook's write fails part way.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the limit
        // again afterwards.
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // Noted in a flag and checked later: the old limit has to be restored before anything else
        // writes files, whether or not the save threw.
        bool failed = false;
        try {
            sheet.save(format, file.string(), (m_dir / "Log.txt").string());
        } catch (const Failure& f) {
            failed = true;
            EXPECT_NE(f.description().find("konnte nicht geschrieben werden"), std::string::npos)
                << f.description();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(readFile(file) == "alte Arbeitsmappe");
        EXPECT_EQ(filesIn(m_dir), (std::set<std::string>{name, "Log.txt"}));
    }
}

TEST_F(WorkbookTest, ATargetThatCannotBeReplacedLeavesNoTemporaryFile) {
    Sheet sheet;
    sheet.selectCell(1, 1);
    sheet.setValue("x");
    for (WorkbookFormat format : {WorkbookFormat::Xls, WorkbookFormat::Xlsx}) {
        const std::string name = "Umsatzliste" + std::string(fileExtension(format));
        SCOPED_TRACE(name);
        fs::remove_all(m_dir);
        fs::create_directory(m_dir);
        const fs::path target = m_dir / name;
        // A directory with a file in it takes the target's name. A finished file cannot be renamed
        // over it, so the save fails at its very last step.
        fs::create_directory(target);
        writeFile(target / "inhalt", "bleibt");
        EXPECT_THROW(sheet.save(format, target.string(), (m_dir / "Log.txt").string()), Failure);
        EXPECT_EQ(readFile(target / "inhalt"), "bleibt");
        // The set has no Log.txt either: this failure is reported by the exception and must leave
        // nothing new in the directory.
        EXPECT_EQ(filesIn(m_dir), (std::set<std::string>{name}));
        // The directory "fehlt" does not exist. The save must report that as a Failure and not as
        // some other exception.
        EXPECT_THROW(
            sheet.save(format,
                       (m_dir / "fehlt" / ("x" + std::string(fileExtension(format)))).string(), ""),
            Failure);
    }
}

TEST_F(WorkbookTest, EverySaveIsAppendedToTheLog) {
    Sheet sheet;
    sheet.setSheetName("Liste");
    sheet.selectCell(1, 1);
    sheet.setValue("eins");
    // Column 2, row 3. With A1 the used area is 3 rows by 2 columns although just two cells are
    // filled, which is what the log line below must say.
    sheet.selectCell(2, 3);
    sheet.setValue("zwei");
    const fs::path log = m_dir / "Log.txt";
    const SaveResult first = sheet.saveAsExcel((m_dir / "a.xls").string(), log.string());
    EXPECT_TRUE(first.logWritten);
    EXPECT_FALSE(first.sheetNameChanged);
    // ":" and "/" are not allowed in a sheet name, so this save changes it and the log has to show
    // both forms. "Liste" above needed no change.
    sheet.setSheetName("Umsatz: 01/2005");
    sheet.saveAsExcel((m_dir / "b.xls").string(), log.string());
    const std::string text = readFile(log);
    EXPECT_NE(text.find("Excel-Arbeitsmappe geschrieben: " + (m_dir / "a.xls").string()),
              std::string::npos);
    EXPECT_NE(text.find("Excel-Arbeitsmappe geschrieben: " + (m_dir / "b.xls").string()),
              std::string::npos);
    EXPECT_NE(
        text.find("Arbeitsblatt \"Liste\": 3 Zeilen, 2 Spalten, 2 Zellen, 2 verschiedene Texte"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Blattname geändert: \"Umsatz: 01/2005\" -> \"Umsatz_ 01_2005\""),
              std::string::npos);
    // The order shows that the second save was added after the first and did not replace the log.
    EXPECT_LT(text.find("a.xls"), text.find("b.xls"));
}

// ------------------------------------------------------------------------------------------
// The .xlsx of a sheet, read back by openpyxl (cells, formats, merges, sizes) and by
// LibreOffice, which must show it cell by cell as it shows the .xls of the same sheet.

TEST_F(WorkbookTest, SalesListAsXlsxReadsBackInOpenpyxlAndLibreOfficeAsTheXlsDoes) {
    Sheet sheet;
    SalesList list;
    list.build(sheet);
    // The names differ in more than the extension because LibreOffice names a converted file after
    // its source's stem; equal stems would give both the same CSV name.
    const fs::path xlsx = m_dir / "liste-xlsx.xlsx";
    const fs::path xls = m_dir / "liste-xls.xls";
    const SaveResult result =
        sheet.save(WorkbookFormat::Xlsx, xlsx.string(), (m_dir / "Log.txt").string());
    // The same sheet is saved a second time, so the first save must leave its content as it was.
    sheet.save(WorkbookFormat::Xls, xls.string(), (m_dir / "Log.txt").string());
    EXPECT_EQ(result.rows, 6);
    EXPECT_EQ(result.cols, SalesList::kCols + 1);
    EXPECT_EQ(result.sheetName, XlsWriter::validSheetName(list.headline));
    EXPECT_TRUE(result.logWritten);
    EXPECT_EQ(filesIn(m_dir),
              (std::set<std::string>{"liste-xlsx.xlsx", "liste-xls.xls", "Log.txt"}));

    const auto openpyxl = test::readWithOpenpyxl(xlsx);
    ASSERT_TRUE(openpyxl.ok()) << openpyxl.failure;
    const std::string& out = openpyxl.out;
    EXPECT_NE(out.find("\"sheets\": 1\n"), std::string::npos);
    EXPECT_EQ(test::stringField(out, "name"), "Umsatzliste_ Łódź – € 中 Grüße _");
    // openpyxl keeps of a merged range only its first cell; the blanks beside it are looked at
    // by gnumeric below.
    const std::vector<JsonObject> cells = test::inspectCells(out);
    // 25 recorded cells less the 4 blanks of the merge: 21.
    ASSERT_EQ(cells.size(), list.cells.size() - SalesList::kCols) << out;
    for (const JsonObject& got : cells) {
        const Expected* e = find(list.cells, std::stoi(got.at("row")), std::stoi(got.at("col")));
        ASSERT_NE(e, nullptr) << got.at("ref");
        expectCell(got, *e);
    }
    const auto merged = test::objectsAfter(out, "merged_ranges");
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].at("ref"), "A1:E1");
    // Widths are whole pixels of the default font (a digit is 7 pixels) in the workbook.
    const auto widths = test::objectsAfter(out, "column_widths");
    ASSERT_EQ(widths.size(), list.widths.size());
    for (size_t j = 0; j < widths.size(); ++j) {
        EXPECT_EQ(std::stoi(widths[j].at("col")), static_cast<int>(j));
        // Rounding to whole pixels moves a width by up to half a pixel, 1/14 of a 7-pixel digit;
        // 1/256 allows for the rounding of the recorded value. A width of 12.3 is 86.1 pixels,
        // stored as 86, and differs by about 0.014.
        EXPECT_NEAR(std::stod(widths[j].at("width")), list.widths[j] / 256.0, 1.0 / 14 + 1.0 / 256)
            << j;
    }
    const auto heights = test::objectsAfter(out, "row_heights");
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_EQ(heights[0].at("row"), "0");
    // An .xlsx gives heights in points, so the twips are divided by 20; the tolerance is one twip.
    EXPECT_NEAR(std::stod(heights[0].at("height")), list.headlineTwips / 20.0, 0.05);

    const auto libreOffice = test::libreOfficeCsv({xlsx, xls}, m_scratch);
    ASSERT_TRUE(libreOffice.ok()) << libreOffice.failure;
    const std::vector<std::string>& csv = libreOffice.csv;
    ASSERT_EQ(csv.size(), 2u);
    // Two empty results would be equal as well, so emptiness is ruled out first.
    EXPECT_FALSE(csv[0].empty());
    EXPECT_EQ(csv[0], csv[1]) << "LibreOffice shows the .xlsx and the .xls differently";
    const auto table = test::parseCsv(csv[0]);
    ASSERT_EQ(table.size(), 6u) << csv[0];
    // Equality alone would accept the same error in both files. The headline and the last record's
    // postal code are therefore checked against known texts.
    EXPECT_EQ(table[0][0], list.headline);
    EXPECT_EQ(table[5][0], "中文 – Grüße");

    // gnumeric: the values, and the page layout as it takes it in from the .xlsx.
    const auto gnumeric = test::gnumericValues(xlsx, m_scratch);
    ASSERT_TRUE(gnumeric.ok()) << gnumeric.failure;
    expectValues("gnumeric", test::parseCsv(gnumeric.out), list.cells, 6, SalesList::kCols + 1);
    // XFD is column 16,384, the last of an .xlsx worksheet, where the .xls has IV.
    expectSalesListLayout(test::gnumericDocument(xlsx, m_scratch), "!$A$1:$XFD$2</gnm:value>");
}

// Texts that XML cannot hold as they are: control characters, a carriage return, malformed
// UTF-8, an encoded surrogate, and a text that looks like the format's own escape.
TEST_F(WorkbookTest, TextsXmlCannotHoldReadBackAsInTheXls) {
    // The first text is written as two literals because a hex escape takes every hex digit that
    // follows: "\x01b" would be one character and not two.
    const std::vector<std::string> texts = {
        "a\x01"
        "b",
        "Zeile1\r\nZeile2",
        "kaputt\xFF\xFE utf8",
        "_x0041_ bleibt",
        "Tab\tund LF\n",
        "\xED\xA0\x80 Ersatz"};
    Sheet sheet;
    for (size_t i = 0; i < texts.size(); ++i) {
        sheet.selectCell(1, static_cast<int32_t>(i + 1));
        sheet.setValue(texts[i]);
    }
    const fs::path xlsx = m_dir / "texte-xlsx.xlsx";
    const fs::path xls = m_dir / "texte-xls.xls";
    sheet.save(WorkbookFormat::Xlsx, xlsx.string(), "");
    sheet.save(WorkbookFormat::Xls, xls.string(), "");
    const auto openpyxl = test::readWithOpenpyxl(xlsx);
    ASSERT_TRUE(openpyxl.ok()) << openpyxl.failure;  // well-formed XML
    // openpyxl shows that the file can be parsed and no cell is lost; what the texts contain is
    // compared through LibreOffice below.
    EXPECT_EQ(test::inspectCells(openpyxl.out).size(), texts.size());
    const auto libreOffice = test::libreOfficeCsv({xlsx, xls}, m_scratch);
    ASSERT_TRUE(libreOffice.ok()) << libreOffice.failure;
    ASSERT_EQ(libreOffice.csv.size(), 2u);
    // The .xls needs no XML escaping, so it serves as the measure of how each text should look.
    EXPECT_EQ(libreOffice.csv[0], libreOffice.csv[1]);
    EXPECT_NE(libreOffice.csv[0].find("a\x01"
                                      "b\n"),
              std::string::npos)
        << libreOffice.csv[0];
    // In an .xlsx "_x0041_" is the escape for "A". Unless the writer escapes the underscore
    // itself, the cell would read "A bleibt".
    EXPECT_NE(libreOffice.csv[0].find("_x0041_ bleibt\n"), std::string::npos) << libreOffice.csv[0];

    // A currency symbol with a control character and a broken byte: the format code stays XML.
    Sheet amounts;
    amounts.selectCell(1, 1);
    amounts.setCellType(CellType::Currency);
    amounts.setCurrencySymbol("\x02\xFF€");
    amounts.setValue(12.5);
    const fs::path symbol = m_dir / "symbol.xlsx";
    amounts.save(WorkbookFormat::Xlsx, symbol.string(), "");
    const auto read = test::readWithOpenpyxl(symbol);
    ASSERT_TRUE(read.ok()) << read.failure;
    const auto cells = test::inspectCells(read.out);
    ASSERT_EQ(cells.size(), 1u);
    // The control character is dropped, the broken byte becomes U+FFFD (EF BF BD in UTF-8), and
    // the euro sign after it survives.
    EXPECT_EQ(cells[0].at("number_format"), "#,##0.00 \"\xEF\xBF\xBD€\"");
}

}  // namespace
}  // namespace velmora::sheet
