// `velmora export` as a user calls it: the built program in a fresh home folder, its flags, its
// messages and exit codes, what it writes and what it remembers.
#include <gtest/gtest.h>

#include <fstream>

#include "run_fixture.h"
#include "xls_readers.h"

namespace velmora::testing {
namespace {

// Each test starts the built program through a shell with the fixture's temporary folder as HOME
// and judges what this struct brings back: the exit code, standard output (the path of the written
// workbook, or the report of a dry run) and standard error with the log and messages. Files stay
// in the folder between calls of run() within one test, so a later call meets the workbooks and
// settings that an earlier one left. The sheet itself is read back with inspect(), the remembered
// criteria with settingsText().
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

class ExportCommand : public ::testing::Test {
protected:
    TempDir home;

    // The arguments go into the shell command as they are, so a caller must quote a value that
    // holds spaces or shell characters, as db() does. The XDG variables are unset because a value
    // from the tester's own environment could lead the program away from the folders under HOME in
    // which the tests look.
    CliResult run(const std::string& args) {
        using sheet::test::shellQuote;
        // Standard error goes to a file of its own so that out can be compared exactly. The
        // redirection truncates the file, so err holds the text of the latest call and nothing
        // from the one before.
        const fs::path errFile = home.path() / "stderr.txt";
        const std::string h = home.path().string();
        const std::string command = "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u VELMORA_LOG_FILE HOME=" +
                                    shellQuote(h) + " LC_ALL=C.UTF-8 " + shellQuote(VELMORA_PROGRAM) + " export " + args +
                                    " 2>" + shellQuote(errFile.string());
        const sheet::test::CommandResult r = sheet::test::runCommand(command);
        CliResult result{r.status, r.out, {}};
        std::ifstream in(errFile);
        result.err.assign(std::istreambuf_iterator<char>(in), {});
        return result;
    }
    // Ends with a space so that further flags can be appended directly.
    std::string db() const { return "--db " + sheet::test::shellQuote(demoSqliteLocation()) + " "; }
    fs::path exportDir() const { return home.path() / "Velmora-Export"; }
    // A settings file that does not exist gives an empty string, because reading from a stream
    // that failed to open ends at once. A search for a key then fails in the same way as in a file
    // without that key.
    std::string settingsText() const {
        std::ifstream in(home.path() / ".config" / "velmora" / "settings.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ExportCommand, WithoutFlagsItExportsTheDemoCompanyIntoTheHomeFolder) {
    const CliResult r = run("");
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path file = exportDir() / "NoTimeRestrict_NoGrpRestrict.xls";
    EXPECT_EQ(r.out, file.string() + "\n");
    // This run passes no --db, so the program has to set up the demo database itself, under the
    // data folder of the fresh home.
    EXPECT_TRUE(fs::exists(home.path() / ".local" / "share" / "velmora" / "demo.sqlite"));
    EXPECT_NE(r.err.find(": Start Umsatzexport\n"), std::string::npos);
    EXPECT_NE(r.err.find(": -- Export erfolgreich --\n"), std::string::npos);
    EXPECT_NE(r.err.find("Information: Die Umsatzdaten wurden entsprechend Ihren Angaben in die Datei\n'" + file.string() +
                         "' exportiert!"),
              std::string::npos);
    EXPECT_EQ(r.err.find("Exportiere Datensatz"), std::string::npos);  // counter lines are not logged one by one
    // Rows and columns count from 0: row 0 holds the headline, row 1 the column titles, and the
    // data starts at row 2.
    const XlsSheet sheet = inspect(file);
    ASSERT_NE(sheet.at(1, 0), nullptr);
    EXPECT_EQ(sheet.at(0, 0)->value, "Umsatzliste (gruppiert nach PLZ; alle Kundengruppen; alle Umsätze; alle PLZ)");
    EXPECT_EQ(sheet.at(1, 0)->value, "PLZ");
    EXPECT_GT(sheet.lastRow(), 10);
    EXPECT_EQ(settingsText().find("LowerDate"), std::string::npos);  // nothing remembered without --remember
}

TEST_F(ExportCommand, DryRunShowsTheStatementsAndTheTargetAndWritesNothing) {
    const CliResult r = run(db() + "--dry-run --yes --form order --from 01.2005 --to 12.2005 --classes 100,200");
    ASSERT_EQ(r.status, 0) << r.err;
    // The flags name months, the query needs days: 01.2005 becomes the first day of January and
    // 12.2005 the last day of December, written month first between # signs.
    EXPECT_NE(r.out.find("MainSql:        SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, "
                         "AdreSearchField , SuPrAddrId, SuPrProcessId FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = "
                         "1) AND (SuPrPrintDate BETWEEN #01/01/2005# AND #12/31/2005#)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("AND (PrAmProductClass IN (100,200))"), std::string::npos);
    EXPECT_NE(r.out.find("ClassListSql:   SELECT DISTINCT PrAmProductClass"), std::string::npos);
    EXPECT_NE(r.out.find("OutputForm:     4\n"), std::string::npos);
    EXPECT_NE(r.out.find("Headline:       Umsatzliste (detaillliert; alle Kundengruppen; Umsätze zwischen 01/2005 und "
                         "12/2005; alle PLZ; Produktklassen eingeschränkt)\n"),
              std::string::npos);
    // The period stands in the name as month and two-digit year, 01.2005 to 12.2005 giving
    // 0105_1205. The restriction to product classes shows in the headline above but leaves no
    // trace in the file name.
    EXPECT_NE(r.out.find("Zieldatei:      " + (exportDir() / "0105_1205_NoGrpRestrict.xls").string() + "\n"),
              std::string::npos);
    // Even the target folder must not be created by a dry run.
    EXPECT_FALSE(fs::exists(exportDir()));
}

struct FailureCase {
    const char* name;
    std::string args;
    // In the cases below, 2 stands for a flag whose value is unknown, unreadable or does not fit
    // the output form, 4 for a run stopped by a hint or by the check of the period, 3 for a
    // selection without data and 1 for a database that cannot be opened.
    int status;
    std::string message;  // a part of standard error
};

// Joins the parameter interface to the existing fixture, so the cases can use run(), db() and
// exportDir().
class ExportCommandFailure : public ExportCommand, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExportCommandFailure, ExitsWithItsCodeAndGermanMessageAndWritesNoWorkbook) {
    const FailureCase& c = GetParam();
    // The demo database is added unless the case names one itself, as MissingDatabase does.
    const CliResult r = run((c.args.find("--db") == std::string::npos ? db() : std::string()) + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // With an error code the iterator does not throw when the export folder was never created; it
    // equals the end iterator and the loop body is skipped.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(exportDir(), ec)) {
        EXPECT_NE(entry.path().extension(), ".xls") << entry.path();
    }
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Failures then show the case's name instead of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The lambda at the end makes each name a part of the test's name, so a new case needs a unique
// one made of letters and digits. HintsNeedYes leaves out --yes on purpose, while StartAfterEnd
// passes it and still fails: the flag confirms hints but does not override the check of the dates.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCommandFailure,
    ::testing::Values(
        FailureCase{"UnknownGroup", "--groups A-Kunde,Gibtsnicht --yes", 2, "Die Kundengruppe 'Gibtsnicht' gibt es nicht."},
        FailureCase{"UnknownClass", "--classes 100,999 --yes", 2, "Die Produktklasse '999' gibt es bei dieser Firma nicht."},
        FailureCase{"UnknownCustomer", "--customer 999999 --yes", 2, "Den Kunden mit der Adress-ID 999999 gibt es nicht"},
        FailureCase{"CustomerByPostalCode", "--customer 1 --form plz", 2, "--customer gilt nur für die Detailausgabe"},
        FailureCase{"UnreadableDate", "--from 13.2005", 2, "Das Datum '13.2005' bei --from ist nicht lesbar"},
        FailureCase{"HintsNeedYes", "--plz-from 10000", 4, "mit --yes wird der Export trotzdem durchgeführt"},
        FailureCase{"StartAfterEnd", "--from 03.2006 --to 01.2005 --yes", 4, "Das Startdatum muss vor dem Enddatum liegen!"},
        FailureCase{"NoData", "--plz-from X --plz-to X --yes", 3,
                    "Export abgebrochen: Es wurden keine Daten gefunden, die Ihren Kriterien entsprechen!"},
        FailureCase{"MissingDatabase", "--db sqlite:/nonexistent/velmora.sqlite", 1, "kann nicht geöffnet werden"}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// The steps build on each other: each call finds the files that the calls before it left in the
// export folder.
TEST_F(ExportCommand, AnExistingFileIsOverwrittenKeptOrStopsAsAsked) {
    const std::string args = db() + "--yes --plz-from 10000 --plz-to 19999 --if-exists ";
    const fs::path first = exportDir() / "NoTimeRestrict_NoGrpRestrict.xls";
    ASSERT_EQ(run(args + "new").status, 0);
    ASSERT_TRUE(fs::exists(first));

    CliResult r = run(args + "new");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, (exportDir() / "NoTimeRestrict_NoGrpRestrict_1.xls").string() + "\n");

    // With "stop" the existing file must keep its time stamp. Since the plain name and _1 are both
    // taken by now, _2 is the name a wrongly continued run would pick, hence the check for it.
    const auto before = fs::last_write_time(first);
    r = run(args + "stop");
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("existiert bereits"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(first), before);
    EXPECT_FALSE(fs::exists(exportDir() / "NoTimeRestrict_NoGrpRestrict_2.xls"));

    r = run(args + "overwrite");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, first.string() + "\n");
    EXPECT_FALSE(fs::exists(exportDir() / "NoTimeRestrict_NoGrpRestrict_2.xls"));
}

TEST_F(ExportCommand, RememberStoresTheCriteriaAndLastStartsFromThem) {
    CliResult r = run(db() + "--yes --remember --groups A-Kunde --form order --from 06.2005 --no-headline");
    ASSERT_EQ(r.status, 0) << r.err;
    // With a start but no end the period part reads From_ and the month, here From_0605 for
    // 06.2005, and the chosen group takes the place of NoGrpRestrict.
    EXPECT_EQ(r.out, (exportDir() / "From_0605_A-Kunde.xls").string() + "\n");
    // The month is stored as its first day, written as day, month and year without separators:
    // 06.2005 becomes 01062005.
    EXPECT_NE(settingsText().find("LowerDate\tT\t01062005"), std::string::npos) << settingsText();

    // The group, the form and the start come from the stored criteria, the end from the command
    // line. The headline must show both, so a flag given beside --last adds to what was
    // remembered.
    r = run(db() + "--last --yes --dry-run --to 12.2005");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Headline:       Umsatzliste (detaillliert; Kundengruppe(n): A-Kunde; Umsätze zwischen 06/2005 "
                         "und 12/2005; alle PLZ)"),
              std::string::npos)
        << r.out;

    // Without --last the command line alone decides.
    r = run(db() + "--yes --dry-run");
    EXPECT_NE(r.out.find("Headline:       Umsatzliste (gruppiert nach PLZ; alle Kundengruppen; alle Umsätze; alle PLZ)"),
              std::string::npos)
        << r.out;
}

TEST_F(ExportCommand, FormatXlsxWritesAnXlsxThatLastRemembers) {
    CliResult r = run(db() + "--yes --remember --plz-from 10000 --plz-to 19999 --format xlsx");
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path file = exportDir() / "NoTimeRestrict_NoGrpRestrict.xlsx";
    EXPECT_EQ(r.out, file.string() + "\n");
    std::ifstream in(file, std::ios::binary);
    std::string magic(2, '\0');
    in.read(magic.data(), 2);
    // An .xlsx is a zip package, and a zip file with entries starts with the bytes "PK".
    EXPECT_EQ(magic, "PK");
    EXPECT_NE(settingsText().find("FileFormat\tT\txlsx"), std::string::npos) << settingsText();

    r = run(db() + "--last --yes --dry-run");
    // The workbook written above occupies the plain name, so the dry run announces _1 and names
    // the file in the way.
    EXPECT_NE(r.out.find("Zieldatei:      " + (exportDir() / "NoTimeRestrict_NoGrpRestrict_1.xlsx").string() +
                         " (NoTimeRestrict_NoGrpRestrict.xlsx existiert bereits)\n"),
              std::string::npos)
        << r.out;
    // A --format on the command line beats the remembered one. The plain name is free again here,
    // because the existing .xlsx does not count against an .xls.
    r = run(db() + "--last --yes --dry-run --format xls");
    EXPECT_NE(r.out.find("Zieldatei:      " + (exportDir() / "NoTimeRestrict_NoGrpRestrict.xls").string() + "\n"),
              std::string::npos)
        << r.out;
    // Without --last the command line alone decides: .xls.
    r = run(db() + "--yes --dry-run");
    EXPECT_NE(r.out.find("Zieldatei:      " + (exportDir() / "NoTimeRestrict_NoGrpRestrict.xls").string() + "\n"),
              std::string::npos)
        << r.out;
}

TEST_F(ExportCommand, OneCustomersOrders) {
    // The customer is taken from the data, so the test does not depend on a fixed ID; any customer
    // with sales in company 1 will do.
    const auto ids = sqliteRows(demoSqliteLocation(),
                                "SELECT SuPrAddrId FROM Q9000_SalesStatistic WHERE PrAmCompanyId = 1 LIMIT 1");
    ASSERT_EQ(ids.size(), 1u);
    const CliResult r = run(db() + "--yes --customer " + ids[0][0] + " --dir " + sheet::test::shellQuote((home.path() / "k").string()));
    ASSERT_EQ(r.status, 0) << r.err;
    // The address ID followed by AddID replaces the group part of the name.
    const fs::path file = home.path() / "k" / ("NoTimeRestrict_" + ids[0][0] + "AddID.xls");
    EXPECT_EQ(r.out, file.string() + "\n");
    const XlsSheet sheet = inspect(file);
    for (int row = 2; row <= sheet.lastRow(); ++row) {
        ASSERT_NE(sheet.at(row, 1), nullptr);
        // Column 1 carries the address ID in this form. Comparing as numbers keeps the test
        // independent of how the cell spells the value.
        EXPECT_EQ(std::stol(sheet.at(row, 1)->value), std::stol(ids[0][0]));
    }
}

}  // namespace
}  // namespace velmora::testing
