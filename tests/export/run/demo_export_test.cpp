// Whole exports on the demo company: the workbook, read back by an independent reader, holds
// the sums that a plain summation of the sales positions gives, for both output forms; the
// same export on PostgreSQL gives the same workbook cells as on SQLite; and the analyst's script
// that the export benchmark runs beside it writes the same list.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "host/db/open_database.h"
#include "run_fixture.h"
#include "session/dates.h"
#include "test_support/xls_readers.h"

namespace velmora::testing {
namespace {

// An absent cell and an empty one both count as 0, so a class without sales compares equal to a
// sum of 0. Text that is no number makes std::stod throw, which fails the test.
double num(const XlsCell* cell) {
    return cell && !cell->value.empty() ? std::stod(cell->value) : 0.0;
}

// Sums of the raw positions of company 1, kept as they are (no rounding until compared).
struct Sums {
    std::map<std::string, double> line;                         // line key -> net amount
    std::map<std::pair<std::string, std::string>, double> cls;  // (line key, class code) -> amount
};

// The tests hold two independent results against each other: exportFrom goes through the form and
// reads the workbook back, while rawSums adds up the positions from one plain query. Both identify
// a line by its postal code or by its customer and order.
class DemoExport : public ::testing::Test {
protected:
    // The form is built on the toolkit, so it is declared after it and destroyed before it. The
    // session stays in the result because the exported file lies below its directory. The pointers
    // keep the three objects at their addresses when a Run is moved.
    struct Run {
        std::unique_ptr<RunSession> session;
        std::unique_ptr<ui::ScriptedToolkit> toolkit;
        std::unique_ptr<RunForm> form;
        fs::path file;
        XlsSheet sheet;
    };

    // One export through the run on `location`; perOrder selects the form, `classes` restricts
    // the class columns, `year` the period (0: all); an .xlsx is not read back here.
    Run exportFrom(const std::string& location, bool perOrder, std::vector<std::string> classes,
                   int year, bool xlsx = false) {
        Run r;
        r.session = std::make_unique<RunSession>(host::openDatabase(location));
        r.toolkit = std::make_unique<ui::ScriptedToolkit>();
        r.form = std::make_unique<RunForm>(*r.toolkit);
        RunForm& f = *r.form;
        // Fills the class table that the loop below searches, so it has to come before any class
        // is flagged.
        f.loadTables();
        f.byPostalCode(!perOrder);
        f.optFileFormat[xlsx ? 1 : 0].setValue(true);
        f.chkGrpIndipendent.setValue(ui::kChecked);
        if (!classes.empty()) {
            f.chkSpecProdClsSums.setValue(ui::kChecked);
            // Table rows count from 1 and lastRow() is included. A code that the table does not
            // hold is passed over without an error, so a test that asks for classes should check
            // how many were selected.
            for (int32_t row = 1; row <= f.criteria.ProdClsTable.lastRow(); ++row) {
                const std::string& code =
                    f.criteria.ProdClsTable.cell(row, exporter::class_column::kCode);
                if (std::find(classes.begin(), classes.end(), code) != classes.end()) {
                    // "-1" marks the row as selected.
                    f.criteria.ProdClsTable.setCell(row, exporter::class_column::kFlag, "-1");
                }
            }
        }
        if (year) {
            f.Dates[0].setValue(dates::dayNumberFromCivil({year, 1, 1}));
            // Only the first day of December is given, while rawSums counts up to 31 December. The
            // sums agree only if the run takes the end month as a whole.
            f.Dates[1].setValue(dates::dayNumberFromCivil({year, 12, 1}));
        }
        fs::create_directories(r.session->dir.path() / "out");
        f.txtTargetDir.setText((r.session->dir.path() / "out").string());
        f.run.setRememberCriteria(false);
        f.run.cmdFunctions_Click(0);
        // An ASSERT cannot stand in a function that returns a value, so after a failed export the
        // code goes on to the file name and the reading.
        EXPECT_TRUE(f.run.lastExportSucceeded());
        r.file = f.run.lastFileName();
        if (!xlsx) r.sheet = inspect(r.file);
        return r;
    }

    // Reads from the SQLite demo database in each case. Sums that cancel out stay in the maps; the
    // callers decide what counts as zero.
    static Sums rawSums(bool perOrder, int year) {
        std::string sql =
            "SELECT AdrePlz, SuPrAddrId, SuPrProcessId, PrAmProductClass, PrAmPriceEuro FROM "
            "Q9000_SalesStatistic "
            "WHERE PrAmCompanyId = 1";
        if (year) {
            // BETWEEN includes both ends, and dates written year first sort as text in the order
            // of time.
            sql += " AND SuPrPrintDate BETWEEN '" + std::to_string(year) + "-01-01' AND '" +
                   std::to_string(year) + "-12-31'";
        }
        Sums sums;
        for (const auto& row : sqliteRows(demoSqliteLocation(), sql)) {
            // Follows the column order of the query: 0 postal code, 1 address, 2 process, 3 class,
            // 4 amount. Address 12 with process 345 gives the key "12/345".
            const std::string key = perOrder ? row[1] + "/" + row[2] : row[0];
            const double amount = std::stod(row[4]);
            sums.line[key] += amount;
            sums.cls[{key, row[3]}] += amount;
        }
        return sums;
    }
};

TEST_F(DemoExport, ByPostalCodeHoldsTheSumsOfEveryPostalCodeAndClass) {
    const Run r = exportFrom(demoSqliteLocation(), false, {}, 0);
    const Sums sums = rawSums(false, 0);
    const exporter::SelectionTable& classes = r.form->criteria.SelProdClses;
    // No class was restricted, so the run must have selected more than one by itself; with an
    // empty list the class loop below would check nothing.
    ASSERT_GT(classes.lastRow(), 1);

    // Headline and captions.
    ASSERT_NE(r.sheet.at(0, 0), nullptr);
    // Rows and columns of the sheet read back count from 0: row 0 is the headline, row 1 the
    // captions, and the lines start at row 2. The selection tables count from 1.
    EXPECT_EQ(r.sheet.cell(0, 0).value,
              "Umsatzliste (gruppiert nach PLZ; alle Kundengruppen; alle Umsätze; alle PLZ)");
    EXPECT_TRUE(r.sheet.cell(0, 0).bold);
    EXPECT_TRUE(r.sheet.cell(0, 0).italic);
    EXPECT_DOUBLE_EQ(r.sheet.cell(0, 0).size, 12);
    EXPECT_EQ(r.sheet.cell(1, 0).value, "PLZ");
    EXPECT_EQ(r.sheet.cell(1, 1).value, "Umsatz Netto");
    EXPECT_EQ(r.sheet.cell(1, 1).halign, "right");
    EXPECT_TRUE(r.sheet.cell(1, 1).bold);
    ASSERT_FALSE(r.sheet.merged.empty());
    EXPECT_EQ(r.sheet.merged[0].at("first_row"), "0");
    EXPECT_EQ(r.sheet.merged[0].at("first_col"), "0");

    // Lines: every postal code with a sum, in postal-code order, nothing else.
    std::map<std::string, double> expected;
    for (const auto& [plz, amount] : sums.line) {
        // Sums below 0.00005 count as zero, and the export is expected to leave such lines out. A
        // remainder of 0.00004 becomes 0.4 and rounds to 0, while 0.00006 becomes 0.6 and rounds
        // to 1.
        if (std::round(amount * 10000) != 0) expected[plz] = amount;
    }
    std::map<std::string, int> seen;
    std::string previous;
    for (int row = 2; row <= r.sheet.lastRow(); ++row) {
        const XlsCell* a = r.sheet.at(row, 0);
        // A line without a postal code has an empty first cell; "<null>" has to be the same text
        // that sqliteRows gives for a null, or the lookup below fails.
        const std::string plz = a && !a->value.empty() ? a->value : "<null>";
        ASSERT_TRUE(expected.count(plz)) << "row " << row << ": " << plz;
        ++seen[plz];
        // The line without a postal code is left out of the order check: "<" sorts after the
        // digits, so it would make a code that follows it look misplaced.
        if (plz != "<null>") {
            EXPECT_LE(previous, plz) << "row " << row;
            previous = plz;
        }
        // An amount rounded to cents can be 0.005 off the raw sum; the extra 0.0001 leaves room
        // for floating-point error.
        EXPECT_NEAR(num(r.sheet.at(row, 1)), expected[plz], 0.0051) << plz;
        EXPECT_NE(r.sheet.cell(row, 1).format.find("€"), std::string::npos);
        for (int32_t k = 1; k <= classes.lastRow(); ++k) {
            const std::string code = classes.cell(k, exporter::run_class_column::kCode);
            auto it = sums.cls.find({plz, code});
            // A class without positions on this line, or with positions that cancel out, is
            // expected as 0.
            const double want =
                it == sums.cls.end() || std::round(it->second * 10000) == 0 ? 0.0 : it->second;
            EXPECT_NEAR(num(r.sheet.at(row, 1 + k)), want, 0.0051) << plz << " class " << code;
        }
        // With n classes the last amount stands in column 1 + n, so nothing may stand in column 2
        // + n.
        EXPECT_EQ(r.sheet.at(row, 2 + classes.lastRow()), nullptr);
    }
    // Each line's key was found in expected, so equal sizes mean that no postal code is absent;
    // the counts then rule out a code that appears twice.
    EXPECT_EQ(seen.size(), expected.size());
    for (const auto& [plz, count] : seen) EXPECT_EQ(count, 1) << plz;
}

TEST_F(DemoExport, PerOrderWithTwoClassesAndOneYearHoldsTheOrdersSums) {
    const Run r = exportFrom(demoSqliteLocation(), true, {"100", "200"}, 2005);
    const Sums sums = rawSums(true, 2005);
    const exporter::SelectionTable& classes = r.form->criteria.SelProdClses;
    // Confirms that both codes were found in the class table, since exportFrom does not report one
    // that is absent.
    ASSERT_EQ(classes.lastRow(), 2);
    EXPECT_EQ(r.sheet.cell(1, 0).value, "Kunde-Suchbegriff");
    EXPECT_EQ(r.sheet.cell(1, 1).value, "Kunden-ID");
    EXPECT_EQ(r.sheet.cell(1, 2).value, "Auftagsnr.");
    EXPECT_EQ(r.sheet.cell(1, 3).value, "Umsatz Netto");

    int lines = 0;
    // The comparison adds 1 for each order whose sum is not zero.
    for (const auto& [key, amount] : sums.line) lines += std::round(amount * 10000) != 0;
    // Headline and captions take rows 0 and 1, so n lines end at row n + 1.
    EXPECT_EQ(r.sheet.lastRow() - 1, lines);
    for (int row = 2; row <= r.sheet.lastRow(); ++row) {
        ASSERT_EQ(r.sheet.cell(row, 1).type, "number");
        // The cells are read as doubles; the cast to long drops the decimals, so 12.0 and 345.0
        // give "12/345", the form of key that rawSums builds.
        const std::string key = std::to_string(static_cast<long>(num(r.sheet.at(row, 1)))) + "/" +
                                std::to_string(static_cast<long>(num(r.sheet.at(row, 2))));
        ASSERT_TRUE(sums.line.count(key)) << key;
        EXPECT_NEAR(num(r.sheet.at(row, 3)), sums.line.at(key), 0.0051) << key;
        for (int32_t k = 1; k <= 2; ++k) {
            const std::string code = classes.cell(k, exporter::run_class_column::kCode);
            auto it = sums.cls.find({key, code});
            EXPECT_NEAR(num(r.sheet.at(row, 3 + k)), it == sums.cls.end() ? 0.0 : it->second,
                        0.0051)
                << key << " " << code;
        }
        // Four key and total columns and two classes fill columns 0 to 5.
        EXPECT_EQ(r.sheet.at(row, 6), nullptr);
    }
}

void expectSameCells(const XlsSheet& a, const XlsSheet& b) {
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(a.cells.size(), b.cells.size());
    for (size_t i = 0; i < a.cells.size(); ++i) {
        const XlsCell& x = a.cells[i];
        const XlsCell& y = b.cells[i];
        // Cells are paired by their position in the lists, so both sheets must list them in the
        // same order. Values are compared as text, without a tolerance.
        EXPECT_EQ(std::tie(x.row, x.col, x.type, x.value, x.format, x.bold, x.halign),
                  std::tie(y.row, y.col, y.type, y.value, y.format, y.bold, y.halign))
            << "cell " << x.row << "/" << x.col;
    }
}

TEST_F(DemoExport, TheXlsxOfAListShowsInLibreOfficeAsItsXlsCellByCell) {
    const Run xls = exportFrom(demoSqliteLocation(), true, {}, 0);
    const Run xlsx = exportFrom(demoSqliteLocation(), true, {}, 0, true);
    ASSERT_EQ(xlsx.file.extension(), ".xlsx");
    const auto openpyxl = readWithOpenpyxl(xlsx.file, true);
    ASSERT_TRUE(openpyxl.ok()) << openpyxl.failure;
    // openpyxl counts rows from 1 and lastRow() counts from 0, hence the added 1.
    EXPECT_NE(openpyxl.out.find("\"name\": \"Tabelle1\", \"max_row\": " +
                                std::to_string(xls.sheet.lastRow() + 1) + ","),
              std::string::npos)
        << openpyxl.out;
    const auto libreOffice = libreOfficeCsv({xls.file, xlsx.file}, xlsx.session->dir.path());
    ASSERT_TRUE(libreOffice.ok()) << libreOffice.failure;
    ASSERT_EQ(libreOffice.csv.size(), 2u);
    // Two empty outputs would be equal too; this makes sure that there is a list to compare.
    EXPECT_GT(parseCsv(libreOffice.csv[0]).size(), 100u);
    // Compared inside EXPECT_TRUE so that a difference does not print both files in full.
    EXPECT_TRUE(libreOffice.csv[0] == libreOffice.csv[1])
        << "LibreOffice shows the .xlsx and the .xls differently";
}

TEST_F(DemoExport, PostgresqlGivesTheSameWorkbookCellsAsSqlite) {
    for (bool perOrder : {false, true}) {
        SCOPED_TRACE(perOrder ? "per order" : "by postal code");
        const Run lite = exportFrom(demoSqliteLocation(), perOrder, {}, perOrder ? 2006 : 0);
        const Run pg = exportFrom(demoPostgresLocation(), perOrder, {}, perOrder ? 2006 : 0);
        // Guards against two nearly empty sheets that agree with each other.
        EXPECT_GT(lite.sheet.lastRow(), 10);
        expectSameCells(lite.sheet, pg.sheet);
    }
}

// The benchmark compares the export with bench/export/analyst_export.py (pandas, xlwt): that
// comparison holds only while the script writes the list the export writes, cell for cell.
TEST_F(DemoExport, AnalystScriptOfTheBenchmarkWritesTheSameList) {
    struct Engine {
        const char* name;
        const std::string& location;
    };
    for (const Engine& engine :
         {Engine{"SQLite", demoSqliteLocation()}, Engine{"PostgreSQL", demoPostgresLocation()}}) {
        for (bool perOrder : {false, true}) {
            SCOPED_TRACE(std::string(engine.name) +
                         (perOrder ? ", per order" : ", by postal code"));
            const Run ours = exportFrom(engine.location, perOrder, {}, 0);
            const fs::path peerFile = ours.session->dir.path() / "peer.xls";
            const CommandResult r = runCommand(
                shellQuote(VELMORA_PEER_PYTHON) + " " + shellQuote(VELMORA_PEER_SCRIPT) + " --db " +
                shellQuote(engine.location) + " --form " + (perOrder ? "order" : "plz") +
                " --out " + shellQuote(peerFile.string()));
            ASSERT_EQ(r.status, 0) << r.out;
            // The script reports its own number of lines; the export's is the last row index less
            // 1, as headline and captions take two rows.
            EXPECT_NE(r.out.find("lines=" + std::to_string(ours.sheet.lastRow() - 1)),
                      std::string::npos)
                << r.out;
            const XlsSheet peer = inspect(peerFile);
            // Keeps only cells with a value, so a cell that one writer merely formats does not
            // count as a difference. The map points into the sheet's cells, so the sheet must
            // outlive it.
            auto filled = [](const XlsSheet& sheet) {
                std::map<std::pair<int, int>, const XlsCell*> cells;
                for (const XlsCell& c : sheet.cells) {
                    if (!c.value.empty()) cells[{c.row, c.col}] = &c;
                }
                return cells;
            };
            const auto want = filled(ours.sheet), got = filled(peer);
            ASSERT_GT(want.size(), 100u);
            // Together with the loop below, which looks up each wanted cell, equal sizes rule out
            // additional cells in the script's sheet.
            EXPECT_EQ(got.size(), want.size());
            // The first differing cell tells what went wrong; the count how much.
            int differing = 0;
            std::string first;
            for (const auto& [place, cell] : want) {
                auto it = got.find(place);
                // The types must agree before the values are read, so std::stod meets only number
                // cells. Numbers may differ by less than half a cent; text must be identical.
                const bool same =
                    it != got.end() && it->second->type == cell->type &&
                    (cell->type == "number"
                         ? std::abs(std::stod(it->second->value) - std::stod(cell->value)) < 0.005
                         : it->second->value == cell->value);
                // The count goes up for each differing cell, but only the first one, while it is
                // still 0, writes the message.
                if (!same && differing++ == 0) {
                    first = "row " + std::to_string(place.first) + " column " +
                            std::to_string(place.second) + ": " + cell->value + " against " +
                            (it == got.end() ? std::string("nothing") : it->second->value);
                }
            }
            EXPECT_EQ(differing, 0) << first;
        }
    }
}

}  // namespace
}  // namespace velmora::testing
