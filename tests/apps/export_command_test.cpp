// `velmora export` as a user calls it: the built program in a fresh home folder, its flags, its
// messages and exit codes, what it writes and what it remembers.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <libpq-fe.h>

#include "export/run/run_fixture.h"
#include "host/db/sqlite_connection.h"
#include "test_support/pg_test_server.h"
#include "test_support/xls_readers.h"

namespace velmora::testing {
namespace {

// Standard output and standard error are kept apart, because the tests require the first to hold
// the result alone and look for messages in the second.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

class ExportCommand : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each test starts in an empty home. The
    // runs within one test share it, which is how a run with --last finds what an earlier one
    // remembered.
    TempDir home;

    CliResult run(const std::string& args) {
        // The file lies inside the home folder, so tests that list the home's content have to
        // leave it out. Each run overwrites it.
        const fs::path errFile = home.path() / "stderr.txt";
        const std::string h = home.path().string();
        // With the XDG variables unset the program falls back to folders below HOME, such as
        // .config and .local/share, so the settings and data of the person running the tests stay
        // out of play. The redirection of standard error comes after args, which leaves args free
        // to redirect standard output.
        const std::string command =
            "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u VELMORA_LOG_FILE HOME=" +
            shellQuote(h) + " LC_ALL=C.UTF-8 " + shellQuote(VELMORA_PROGRAM) + " export " + args +
            " 2>" + shellQuote(errFile.string());
        const CommandResult r = runCommand(command);
        CliResult result{r.status, r.out, {}};
        std::ifstream in(errFile);
        // Stream buffer iterators copy the text with its blanks and line breaks, which the
        // expected messages contain too.
        result.err.assign(std::istreambuf_iterator<char>(in), {});
        return result;
    }
    // Ends in a blank so that flags can be appended directly.
    std::string db() const { return "--db " + shellQuote(demoSqliteLocation()) + " "; }
    fs::path exportDir() const { return home.path() / "Velmora-Export"; }
    std::string settingsText() const {
        // A missing file gives an empty string, so a search for an entry finds nothing, as
        // expected when no run has remembered criteria.
        std::ifstream in(home.path() / ".config" / "velmora" / "settings.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ExportCommand, WithoutFlagsItExportsTheDemoCompanyIntoTheHomeFolder) {
    // Without --db the program makes and reads its own demo database, which is why demo.sqlite is
    // expected below .local/share afterwards.
    const CliResult r = run("");
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path file = exportDir() / "NoTimeRestrict_NoGrpRestrict.xls";
    // Exact equality: a script can take the whole output as the path.
    EXPECT_EQ(r.out, file.string() + "\n");
    EXPECT_TRUE(fs::exists(home.path() / ".local" / "share" / "velmora" / "demo.sqlite"));
    EXPECT_NE(r.err.find(": Start Umsatzexport\n"), std::string::npos);
    EXPECT_NE(r.err.find(": -- Export erfolgreich --\n"), std::string::npos);
    EXPECT_NE(r.err.find(
                  "Information: Die Umsatzdaten wurden entsprechend Ihren Angaben in die Datei\n'" +
                  file.string() + "' exportiert!"),
              std::string::npos);
    EXPECT_EQ(r.err.find("Exportiere Datensatz"),
              std::string::npos);  // counter lines are not logged one by one
    const XlsSheet sheet = inspect(file);
    // Stops the test when the caption row is missing, before cell() is asked for its value.
    ASSERT_NE(sheet.at(1, 0), nullptr);
    EXPECT_EQ(sheet.cell(0, 0).value,
              "Umsatzliste (gruppiert nach PLZ; alle Kundengruppen; alle Umsätze; alle PLZ)");
    EXPECT_EQ(sheet.cell(1, 0).value, "PLZ");
    EXPECT_GT(sheet.lastRow(), 10);
    EXPECT_EQ(settingsText().find("LowerDate"),
              std::string::npos);  // nothing remembered without --remember
}

// Months become whole days in the statement and MMYY in the file name: --from 01.2005 gives
// 01/01/2005 and 0105, --to 12.2005 gives 12/31/2005 and 1205.
TEST_F(ExportCommand, DryRunShowsTheStatementsAndTheTargetAndWritesNothing) {
    const CliResult r =
        run(db() + "--dry-run --yes --form order --from 01.2005 --to 12.2005 --classes 100,200");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("MainSql:        SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS "
                         "SumAmount, AdrePlz, "
                         "AdreSearchField , SuPrAddrId, SuPrProcessId FROM Q9000_SalesStatistic "
                         "WHERE (PrAmCompanyId = "
                         "1) AND (SuPrPrintDate BETWEEN #01/01/2005# AND #12/31/2005#)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("AND (PrAmProductClass IN (100,200))"), std::string::npos);
    EXPECT_NE(r.out.find("ClassListSql:   SELECT DISTINCT PrAmProductClass"), std::string::npos);
    EXPECT_NE(r.out.find("OutputForm:     4\n"), std::string::npos);
    EXPECT_NE(r.out.find("Headline:       Umsatzliste (detaillliert; alle Kundengruppen; Umsätze "
                         "zwischen 01/2005 und "
                         "12/2005; alle PLZ; Produktklassen eingeschränkt)\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("Zieldatei:      " +
                         (exportDir() / "0105_1205_NoGrpRestrict.xls").string() + "\n"),
              std::string::npos);
    // The target is named above without its folder being made.
    EXPECT_FALSE(fs::exists(exportDir()));
}

// Hints that nobody confirms refuse the run, with the note said once, dry or not.
TEST_F(ExportCommand, UnconfirmedHintsRefuseTheRunWithOneNote) {
    const std::string note =
        "velmora export: Die Hinweise wurden nicht bestätigt; mit --yes wird der Export trotzdem "
        "durchgeführt.\n";
    // Covers the dry run and the real one. --yes is left out on purpose, so the hint raised by a
    // postal code range with a start and no end stays unconfirmed.
    for (const char* mode : {"--dry-run", ""}) {
        SCOPED_TRACE(mode);
        const CliResult r = run(db() + "--plz-from 10000 " + mode);
        EXPECT_EQ(r.status, 4) << r.err;
        const size_t at = r.err.find(note);
        ASSERT_NE(at, std::string::npos) << r.err;
        // The second search begins one character after the first hit, so a repeated note would be
        // found.
        EXPECT_EQ(r.err.find(note, at + 1), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// --from and --to take every form the date box takes, with the same end rule: a month, or the
// first of a month, ends on its last day.
TEST_F(ExportCommand, FromAndToTakeTheFormsTheDateBoxTakes) {
    // Each pair means January to December 2005. The end is the start of a period of one month:
    // 01.12.2005 leads to 01.01.2006, less one day 31.12.2005. The blanks in the last pair are why
    // the values are put in quotes for the shell.
    const struct {
        const char* from;
        const char* to;
    } forms[] = {{"01.01.2005", "01.12.2005"}, {"1.1.05", "1.12.05"},  {"01012005", "01122005"},
                 {"010105", "011205"},         {"01.2005", "12.2005"}, {" 1.2005 ", "12.2005"}};
    for (const auto& f : forms) {
        const CliResult r =
            run(db() + "--dry-run --yes --from '" + f.from + "' --to '" + f.to + "'");
        ASSERT_EQ(r.status, 0) << f.from << " " << f.to << ": " << r.err;
        EXPECT_NE(r.out.find("(SuPrPrintDate BETWEEN #01/01/2005# AND #12/31/2005#)"),
                  std::string::npos)
            << f.from << " " << f.to << ": " << r.out;
    }
    // The latest end whose period still ends in the year 9999.
    for (const char* last : {"01.12.9999", "12.9999"}) {
        // One month after 01.12.9999, less one day, is exactly 31.12.9999. Starting a day later,
        // 02.12.9999 would lead to 01.01.10000 and is refused among the failure cases below.
        const CliResult r = run(db() + "--dry-run --yes --from 01.2005 --to " + last);
        ASSERT_EQ(r.status, 0) << last << ": " << r.err;
        EXPECT_NE(r.out.find("(SuPrPrintDate BETWEEN #01/01/2005# AND #12/31/9999#)"),
                  std::string::npos)
            << last << ": " << r.out;
    }
}

// On a fresh machine a dry run shows what the demo company's export would do and creates
// nothing: no demo database, no export folder, no settings.
TEST_F(ExportCommand, ADryRunOnAFreshMachineCreatesNothing) {
    // No --db here: with a database named, the run would have no reason to make the demo database,
    // and its absence would show nothing.
    const CliResult r = run("--dry-run --yes");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("MainSql:        SELECT"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Zieldatei:      " +
                         (exportDir() / "NoTimeRestrict_NoGrpRestrict.xls").string()),
              std::string::npos);
    std::vector<std::string> created;
    for (const auto& e : fs::recursive_directory_iterator(home.path())) {
        // The one file that run() itself puts into the home folder.
        if (e.path().filename() != "stderr.txt") created.push_back(e.path().string());
    }
    // gtest evaluates the streamed message only on failure, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(created.empty()) << created.front();
}

// Every entry below `dir` (but the captured standard error) with its content, for comparing.
std::map<std::string, std::string> filesBelow(const fs::path& dir) {
    // Keyed by full path, so a moved, added or removed entry makes two results differ just as a
    // changed byte does.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.path().filename() == "stderr.txt") continue;
        // Folders get a fixed text, so a newly made empty folder shows up too.
        files[e.path().string()] = e.is_regular_file() ? fileContent(e.path()) : "(Ordner)";
    }
    return files;
}

// A dry run changes no file: a damaged store is reported and read as empty, and stays where it
// is, byte for byte.
TEST_F(ExportCommand, ADryRunLeavesADamagedStoreWhereItIs) {
    const fs::path file = home.path() / ".config" / "velmora" / "settings.txt";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "velmora-settings 1\nK\tSalesStatistic\tkaputt\n";
    const auto before = filesBelow(home.path());
    for (const char* last : {"", "--last "}) {
        const CliResult r = run(db() + last + "--dry-run --yes");
        // The expression *last is the string's first character, which is 0 for the empty string:
        // the run without --last must succeed, while --last has lost the criteria it depends on
        // and exits 1.
        EXPECT_EQ(r.status, *last ? 1 : 0) << last << r.err;
        EXPECT_NE(r.err.find("Warnung: Die Einstellungsdatei '" + file.string() +
                             "' ist beschädigt (Zeile 2); sie bleibt, wie sie ist, und wird als "
                             "leer gelesen."),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(filesBelow(home.path()), before) << last;
    }
}

// `velmora demo-db` replaces a file only when it is a demo database it made, or when forced.
TEST_F(ExportCommand, DemoDbReplacesNoOtherFileUnlessForced) {
    const fs::path file = home.path() / "firma.sqlite";
    std::ofstream(file) << "Buchhaltung";
    const std::string command = "HOME=" + shellQuote(home.path().string()) + " " +
                                shellQuote(VELMORA_PROGRAM) + " demo-db --positions 1000 --db " +
                                shellQuote("sqlite:" + file.string());
    // The order of the three calls matters. The refusal comes first, while the foreign content is
    // still there; --force then turns the file into a demo database, which the last call may
    // replace without --force.
    CommandResult r = runCommand(command + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.out.find("ist keine Demo-Datenbank, die Velmora angelegt hat, und wird nicht ersetzt"),
        std::string::npos)
        << r.out;
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Buchhaltung");
    r = runCommand(command + " --force 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    r = runCommand(command + " --seed 2 2>&1");
    EXPECT_EQ(r.status, 0) << "its own demo database is replaced: " << r.out;
}

// On PostgreSQL the database's owner need not be a superuser: demo-db analyses the tables it made
// and nothing else, so it warns of no system table it may not analyse.
TEST_F(ExportCommand, DemoDbOnPostgresAsAnOwnerWhoIsNoSuperuserPrintsNoWarnings) {
    // The new database belongs to the role buero. The same location serves the command and the
    // check below, so current_user in the query is the role that ran demo-db.
    const std::string location =
        PgTestServer::instance().createDatabaseOwnedBy("demo_by_owner", "buero");
    const fs::path errFile = home.path() / "stderr.txt";
    const CommandResult r =
        runCommand("HOME=" + shellQuote(home.path().string()) + " " + shellQuote(VELMORA_PROGRAM) +
                   " demo-db --positions 1000 --db " + shellQuote(location) + " 2>" +
                   shellQuote(errFile.string()));
    std::ifstream in(errFile);
    const std::string err(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(r.status, 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_NE(r.out.find("Demo-Datenbank erzeugt"), std::string::npos) << r.out;

    PGconn* c = PQconnectdb(location.c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    // Counts the tables that were never analysed or belong to someone else, so 0 means neither
    // occurs. An explicit ANALYZE sets last_analyze; the background one is recorded in a column of
    // its own and cannot make this pass.
    PGresult* stats = PQexec(c,
                             "SELECT count(*) FROM pg_stat_user_tables WHERE last_analyze IS NULL "
                             "OR relname NOT IN (SELECT tablename FROM pg_tables WHERE "
                             "tableowner = current_user)");
    ASSERT_EQ(PQresultStatus(stats), PGRES_TUPLES_OK) << PQresultErrorMessage(stats);
    EXPECT_STREQ(PQgetvalue(stats, 0, 0), "0") << "every table of the demo analysed, its own";
    // PQgetvalue points into the result, so the result is cleared only after its last use; libpq
    // leaves freeing it and closing the connection to the caller.
    PQclear(stats);
    PQfinish(c);
}

struct FailureCase {
    // Becomes the end of the test's name, so it must be unique in the list and consist of letters,
    // digits and underscores.
    const char* name;
    std::string args;
    int status;
    std::string message;  // a part of standard error
};

// ExportCommand already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ExportCommandFailure : public ExportCommand,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExportCommandFailure, ExitsWithItsCodeAndGermanMessageAndWritesNoWorkbook) {
    const FailureCase& c = GetParam();
    // The demo database is supplied unless a case names its own --db, as MissingDatabase does.
    const CliResult r =
        run((c.args.find("--db") == std::string::npos ? db() : std::string()) + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    std::error_code ec;
    // Given an error code, the iterator for a missing folder is simply the end and the loop does
    // nothing; without it the constructor would throw when a run failed before making the folder.
    for (const auto& entry : fs::directory_iterator(exportDir(), ec)) {
        EXPECT_NE(entry.path().extension(), ".xls") << entry.path();
    }
}

// gtest finds this through the namespace of the parameter's type and prints the case's name
// instead of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The exit code follows the kind of failure: 2 for arguments that cannot be read, do not fit
// together or name something that does not exist, 3 for no data, 4 for unconfirmed hints or a
// start after the end, 1 for trouble with the folder or the database. Company 010 must be reported
// as 10, where an octal reading would give 8. The lambda at the end takes each test's name from
// its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCommandFailure,
    ::testing::Values(
        FailureCase{"UnknownGroup", "--groups A-Kunde,Gibtsnicht --yes", 2,
                    "Die Kundengruppe 'Gibtsnicht' gibt es nicht."},
        FailureCase{"UnknownClass", "--classes 100,999 --yes", 2,
                    "Die Produktklasse '999' gibt es bei dieser Firma nicht."},
        FailureCase{"UnknownCustomer", "--customer 999999 --yes", 2,
                    "Den Kunden mit der Adress-ID 999999 gibt es nicht"},
        FailureCase{"CustomerByPostalCode", "--customer 1 --form plz", 2,
                    "--customer gilt nur für die Detailausgabe"},
        FailureCase{"UnknownCompany", "--company 99 --yes", 2,
                    "Die Firma 99 (--company) gibt es in dieser Datenbank nicht."},
        FailureCase{"CustomerZero", "--customer 0 --yes", 2,
                    "Den Kunden mit der Adress-ID 0 gibt es nicht"},
        FailureCase{"UnreadableDate", "--from 13.2005", 2,
                    "Datum nicht lesbar: '13.2005' bei --from"},
        FailureCase{"NoRealDay", "--to 31022005 --yes", 2,
                    "Datum nicht lesbar: '31022005' bei --to"},
        FailureCase{"DateBeforeTheDateBox", "--from 1.1.1899 --yes", 2,
                    "Datum nicht lesbar: '1.1.1899' bei --from"},
        FailureCase{"DayZero", "--to 30.12.1899 --yes", 2,
                    "Datum nicht lesbar: '30.12.1899' bei --to"},
        FailureCase{"MonthBeforeTheDateBox", "--from 11.1899 --yes", 2,
                    "Datum nicht lesbar: '11.1899' bei --from"},
        // The end rule (one month on, without that day) would pass 31.12.9999.
        FailureCase{"EndPeriodBeyondTheLastDay", "--to 31.12.9999 --yes", 2,
                    "Das Enddatum '31.12.9999' bei --to ist zu spät"},
        FailureCase{"EndPeriodJustBeyondTheLastDay", "--to 02.12.9999 --yes", 2,
                    "Das Enddatum '02.12.9999' bei --to ist zu spät"},
        // Numbers are decimal digits only, never hexadecimal, octal, signed or beyond 32 bits.
        FailureCase{"CustomerInHex", "--customer 0x10 --yes", 2,
                    "Der Wert '0x10' bei --customer ist keine Zahl; erwartet werden nur die "
                    "Ziffern 0 bis 9, höchstens 2147483647."},
        FailureCase{"CustomerBeyond32Bits", "--customer 99999999999999999999 --yes", 2,
                    "Der Wert '99999999999999999999' bei --customer ist keine Zahl"},
        FailureCase{"CustomerWithSign", "--customer +5 --yes", 2,
                    "Der Wert '+5' bei --customer ist keine Zahl"},
        FailureCase{"CompanyNotANumber", "--company x --yes", 2,
                    "Der Wert 'x' bei --company ist keine Zahl"},
        FailureCase{"CompanyWithLeadingZeroIsDecimal", "--company 010 --yes", 2,
                    "Die Firma 10 (--company) gibt es in dieser Datenbank nicht."},
        // Each list flag takes one value; its entries are split here, and none may be empty.
        FailureCase{"EmptyEntriesNeverTakeTheNextFlag", "--classes , --groups , --yes", 2,
                    "Leerer Eintrag bei --groups: ','"},
        FailureCase{"EmptyClassEntry", "--classes 100,,110 --yes", 2,
                    "Leerer Eintrag bei --classes: '100,,110'"},
        FailureCase{"EmptyGroupName", "--group '' --yes", 2, "Bei --group fehlt der Name."},
        FailureCase{"ASecondValueIsNoListEntry", "--groups A-Kunde B-Kunde --yes", 2,
                    "Unbekanntes Argument: B-Kunde"},
        FailureCase{"HintsNeedYes", "--plz-from 10000", 4,
                    "mit --yes wird der Export trotzdem durchgeführt"},
        FailureCase{"StartAfterEnd", "--from 03.2006 --to 01.2005 --yes", 4,
                    "Das Startdatum muss vor dem Enddatum liegen!"},
        FailureCase{
            "NoData", "--plz-from X --plz-to X --yes", 3,
            "Export abgebrochen: Es wurden keine Daten gefunden, die Ihren Kriterien entsprechen!"},
        FailureCase{"FolderThroughAFile", "--yes --dir /etc/passwd/Export", 1,
                    "Das Exportverzeichnis '/etc/passwd/Export' kann nicht angelegt werden: Ist "
                    "kein Verzeichnis"},
        FailureCase{"MissingDatabase", "--db sqlite:/nonexistent/velmora.sqlite", 1,
                    "kann nicht geöffnet werden"}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST_F(ExportCommand, HelpAndTheCommandLinesOwnErrorsAreGerman) {
    const CliResult help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* german : {"Aufruf: velmora export [OPTIONEN]", "Optionen:", "-h,--help",
                               "diese Hilfe zeigen", "--company ZAHL", "schließt aus: --groups"}) {
        EXPECT_NE(help.out.find(german), std::string::npos) << german << "\n" << help.out;
    }
    // These words come from CLI11's built-in English help, so finding one means that a text was
    // left untranslated.
    for (const char* english : {"Usage", "Options", "Print this", "Excludes", "INT"}) {
        EXPECT_EQ(help.out.find(english), std::string::npos) << english << "\n" << help.out;
    }
    const struct {
        const char* args;
        const char* message;
    } calls[] = {
        {"--bogus", "Unbekanntes Argument: --bogus\nWeitere Informationen mit --help.\n"},
        {"eins zwei", "Unbekannte Argumente: "},
        {"--from", "Bei --from fehlt der Wert.\n"},
        {"--form x", "Der Wert 'x' ist bei --form nicht erlaubt; möglich sind: plz,order.\n"},
        {"--groups", "Bei --groups fehlt der Wert.\n"},
        {"--company 1e3", "Der Wert '1e3' bei --company ist keine Zahl; "},
        {"--all-groups --groups A-Kunde", "--all-groups und --groups schließen einander aus.\n"},
        {"--all-groups --group A-Kunde", "--all-groups und --group schließen einander aus.\n"},
    };
    // A call that cannot be read exits 2, whatever kind of error CLI11 found.
    for (const auto& call : calls) {
        const CliResult r = run(db() + call.args);
        EXPECT_EQ(r.status, 2) << call.args;
        // Searching backwards from position 0 can match only at the start, so nothing may precede
        // the message.
        EXPECT_EQ(r.err.rfind(call.message, 0), 0u) << call.args << ": " << r.err;
        // CLI11 words its own error for unknown arguments as "The following argument ...", so this
        // catches an English message among the German ones.
        EXPECT_EQ(r.err.find("The "), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(exportDir())) << call.args;
    }
}

// So do the other commands.
TEST_F(ExportCommand, AWrongCallOfAnyCommandExitsTwo) {
    // One call each with a bad value for a command's option, an unknown flag after a command, and
    // an unknown flag without any command.
    for (const char* call : {"demo-db --positions viele", "plugins --bogus", "--bogus"}) {
        const CommandResult r = runCommand("HOME=" + shellQuote(home.path().string()) + " " +
                                           shellQuote(VELMORA_PROGRAM) + " " + call + " 2>&1");
        EXPECT_EQ(r.status, 2) << call << ": " << r.out;
        EXPECT_NE(r.out.find("Weitere Informationen mit --help."), std::string::npos) << r.out;
    }
}

// Short names with a comma are named one by one with --group; names are found ignoring letter
// case beyond Latin-1 too; the message that lists the groups quotes each name.
TEST_F(ExportCommand, GroupsAreChosenByTheirWholeShortName) {
    const fs::path file = home.path() / "firma.sqlite";
    // The groups are renamed in a copy, so the database behind demoSqliteLocation() stays as the
    // other tests expect it. substr(7) removes the prefix "sqlite:" to get the bare path.
    fs::copy_file(demoSqliteLocation().substr(7), file);
    // The connection is a temporary and is gone at the end of the statement, before the first run
    // opens the file.
    host::SqliteConnection(file.string(), host::SqliteConnection::Mode::ReadWrite)
        .exec(
            "UPDATE AddrGroups SET AdGrDescription = 'Müller, Meier & Co' WHERE AdGrDescription "
            "= 'Händler';"
            "UPDATE AddrGroups SET AdGrDescription = 'Ωmega-Kunden' WHERE AdGrDescription = "
            "'Neukunde';");
    const std::string company = "--db " + shellQuote("sqlite:" + file.string()) + " --yes ";
    // The second case shows that blanks around a name are ignored and that the headline does not
    // follow the order of the command line: 'müller, MEIER & co' is given first and listed last.
    // In the fourth, --groups splits at the comma, so 'Müller' is the first name looked up and the
    // run fails there.
    const struct {
        const char* args;
        int status;
        std::string part;  // of the dry run's headline, or of the message
    } cases[] = {
        {"--group 'Müller, Meier & Co'", 0, "Kundengruppe(n): Müller, Meier & Co;"},
        {"--group 'müller, MEIER & co' --groups ' a-kunde , Export'", 0,
         "Kundengruppe(n): A-Kunde, Export, Müller, Meier & Co;"},
        {"--groups 'ωMEGA-KUNDEN'", 0, "Kundengruppe(n): Ωmega-Kunden;"},
        {"--groups 'Müller, Meier & Co'", 2,
         "velmora export: Die Kundengruppe 'Müller' gibt es nicht. Vorhandene Kundengruppen: "
         "'A-Kunde', 'B-Kunde', 'Behörde', 'C-Kunde', 'Export', 'Großhandel', 'Müller, Meier & "
         "Co', 'Ωmega-Kunden'. --groups trennt die Namen an den Kommas; ein Name mit Komma wird "
         "einzeln mit --group angegeben, etwa --group 'Müller, Meier & Co'.\n"},
        {"--group 'Müller'", 2,
         "Vorhandene Kundengruppen: 'A-Kunde', 'B-Kunde', 'Behörde', 'C-Kunde', 'Export', "
         "'Großhandel', 'Müller, Meier & Co', 'Ωmega-Kunden'\n"},
    };
    for (const auto& c : cases) {
        const CliResult r = run(company + "--dry-run " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        // A dry run that succeeds shows the headline on standard output, while a refusal is
        // written to standard error.
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.part), std::string::npos)
            << c.args << ": " << r.out << r.err;
    }
}

TEST_F(ExportCommand, AnExistingFileIsOverwrittenKeptOrStopsAsAsked) {
    const std::string args = db() + "--yes --plz-from 10000 --plz-to 19999 --if-exists ";
    const fs::path first = exportDir() / "NoTimeRestrict_NoGrpRestrict.xls";
    ASSERT_EQ(run(args + "new").status, 0);
    ASSERT_TRUE(fs::exists(first));

    CliResult r = run(args + "new");
    EXPECT_EQ(r.status, 0);
    // The first run holds the plain name, so this one moves on to _1.
    EXPECT_EQ(r.out, (exportDir() / "NoTimeRestrict_NoGrpRestrict_1.xls").string() + "\n");

    // Taken when both files exist. With stop the first must keep its time stamp, and the look for
    // _2 shows that no further copy was written either.
    const auto before = fs::last_write_time(first);
    r = run(args + "stop");
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("existiert bereits"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(first), before);
    EXPECT_FALSE(fs::exists(exportDir() / "NoTimeRestrict_NoGrpRestrict_2.xls"));

    r = run(args + "overwrite");
    EXPECT_EQ(r.status, 0);
    // The plain name is used again although _1 exists, so overwrite must not go on counting.
    EXPECT_EQ(r.out, first.string() + "\n");
    EXPECT_FALSE(fs::exists(exportDir() / "NoTimeRestrict_NoGrpRestrict_2.xls"));
}

// An end date late in 9999 remembered by the dialog (the command line refuses it when read): the
// period ends on 31.12.9999, the last day a date holds, and the run exports instead of failing
// in its statement with a date of the year 10000.
TEST_F(ExportCommand, ARememberedEndDateLateIn9999ExportsUpToItsLastDay) {
    // The command line refuses the late end date, so a valid one is remembered first and then
    // exchanged in the store. 11.2005 is stored as the first of its month, 01112005.
    CliResult r = run(db() + "--yes --remember --from 01.2005 --to 11.2005");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = settingsText();
    const std::string stored = "UpperDate\tT\t01112005";
    const std::size_t at = text.find(stored);
    // Without this check, a store written differently would make replace() throw at npos instead
    // of failing with the text shown.
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, stored.size(), "UpperDate\tT\t31129999");
    std::ofstream(home.path() / ".config" / "velmora" / "settings.txt", std::ios::binary) << text;

    r = run(db() + "--last --yes --dry-run");
    ASSERT_EQ(r.status, 0) << r.err;
    // One month after 31.12.9999, less a day, would lie in January 10000, so the period has to be
    // cut at 12/31/9999.
    EXPECT_NE(r.out.find("#12/31/9999#"), std::string::npos) << r.out;
    // The dry run above only shows the statement; this run also has to execute it.
    r = run(db() + "--last --yes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Fehler"), std::string::npos) << r.err;
}

TEST_F(ExportCommand, RememberStoresTheCriteriaAndLastStartsFromThem) {
    CliResult r =
        run(db() + "--yes --remember --groups A-Kunde --form order --from 06.2005 --no-headline");
    ASSERT_EQ(r.status, 0) << r.err;
    // With a start and no end, the file name says From_ and gives the month as MMYY: 06.2005
    // becomes 0605.
    EXPECT_EQ(r.out, (exportDir() / "From_0605_A-Kunde.xls").string() + "\n");
    EXPECT_NE(settingsText().find("LowerDate\tT\t01062005"), std::string::npos) << settingsText();

    // Mixes both sources: the group, the form and the start come from the store, the end from this
    // command line, and the headline has to show them together.
    r = run(db() + "--last --yes --dry-run --to 12.2005");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Headline:       Umsatzliste (detaillliert; Kundengruppe(n): A-Kunde; "
                         "Umsätze zwischen 06/2005 "
                         "und 12/2005; alle PLZ)"),
              std::string::npos)
        << r.out;

    // Without --last the command line alone decides.
    r = run(db() + "--yes --dry-run");
    EXPECT_NE(r.out.find("Headline:       Umsatzliste (gruppiert nach PLZ; alle Kundengruppen; "
                         "alle Umsätze; alle PLZ)"),
              std::string::npos)
        << r.out;
}

TEST_F(ExportCommand, FormatXlsxWritesAnXlsxThatLastRemembers) {
    CliResult r = run(db() + "--yes --remember --plz-from 10000 --plz-to 19999 --format xlsx");
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path file = exportDir() / "NoTimeRestrict_NoGrpRestrict.xlsx";
    EXPECT_EQ(r.out, file.string() + "\n");
    std::ifstream in(file, std::ios::binary);
    // An .xlsx is a zip package and begins with PK. A short or failed read leaves a zero byte in
    // the buffer and so fails the comparison.
    std::string magic(2, '\0');
    in.read(magic.data(), 2);
    EXPECT_EQ(magic, "PK");
    EXPECT_NE(settingsText().find("FileFormat\tT\txlsx"), std::string::npos) << settingsText();

    r = run(db() + "--last --yes --dry-run");
    // The first run's workbook is still there, so the dry run names the next free one, _1, and
    // says why. The ending .xlsx can only come from the store.
    EXPECT_NE(r.out.find("Zieldatei:      " +
                         (exportDir() / "NoTimeRestrict_NoGrpRestrict_1.xlsx").string() +
                         " (NoTimeRestrict_NoGrpRestrict.xlsx existiert bereits)\n"),
              std::string::npos)
        << r.out;
    // A format on the command line outranks the remembered one. No .xls has been written yet, so
    // the name needs no number.
    r = run(db() + "--last --yes --dry-run --format xls");
    EXPECT_NE(r.out.find("Zieldatei:      " +
                         (exportDir() / "NoTimeRestrict_NoGrpRestrict.xls").string() + "\n"),
              std::string::npos)
        << r.out;
    // Without --last the command line alone decides: .xls.
    r = run(db() + "--yes --dry-run");
    EXPECT_NE(r.out.find("Zieldatei:      " +
                         (exportDir() / "NoTimeRestrict_NoGrpRestrict.xls").string() + "\n"),
              std::string::npos)
        << r.out;
}

// The result on standard output is part of the run: when it cannot be written, the run failed.
TEST_F(ExportCommand, StandardOutputThatCannotBeWrittenFailsTheRun) {
    // Every write to /dev/full fails for lack of space, and >&- starts the program with standard
    // output closed. Both travel in args, ahead of the redirection that run() adds for standard
    // error, so the message can still be read.
    for (const char* redirect : {" >/dev/full", " >&-"}) {
        for (const char* mode : {"--dry-run", ""}) {
            SCOPED_TRACE(std::string(mode) + redirect);
            const CliResult r = run(db() + "--yes " + mode + redirect);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("Standardausgabe"), std::string::npos) << r.err;
        }
    }
}

// A scheduled run with --last writes where the dialog last exported, or not at all.
TEST_F(ExportCommand, LastWhoseRememberedFolderIsGoneFailsNamingIt) {
    // The first run creates and remembers this folder, which is then removed. The run with --last
    // must neither create it again nor turn to the default folder; the two last checks look for
    // both.
    const fs::path remembered = home.path() / "gemerkt";
    CliResult r = run(db() + "--yes --remember --dir " + shellQuote(remembered.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove_all(remembered);
    r = run(db() + "--yes --last");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Das gemerkte Exportverzeichnis '" + remembered.string() +
                         "' gibt es nicht mehr"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(fs::exists(remembered));
    EXPECT_FALSE(fs::exists(exportDir()));
}

// Before any export has remembered its criteria, --last has nothing to start from: it never
// falls back to the defaults, whether the default export folder exists or not.
TEST_F(ExportCommand, LastWithNothingRememberedFails) {
    // The value false has to come first, because the folder made for the second round stays.
    for (const bool folderExists : {false, true}) {
        if (folderExists) fs::create_directories(exportDir());
        const CliResult r = run(db() + "--yes --last");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Mit --last fehlen die gemerkten Kriterien"), std::string::npos)
            << r.err;
        // The complaint must be about the missing criteria, not about a remembered folder that is
        // gone.
        EXPECT_EQ(r.err.find("gemerkte Exportverzeichnis"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(fs::exists(exportDir()), folderExists);
        if (folderExists) {
            EXPECT_TRUE(fs::is_empty(exportDir()));
        }
    }
    // The scheduled run's own command line, on the default company: it fails before creating
    // the demo database it would have read.
    const CliResult r = run("--last --yes --if-exists new");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.find("Demo-Datenbank angelegt"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(home.path() / ".local" / "share" / "velmora")) << r.err;
}

// "link/.." is the parent of the link's target, as the kernel resolves it, not the folder that
// holds the link.
TEST_F(ExportCommand, AFolderThroughALinkAndUpIsTheOneTheKernelMeans) {
    // The link verweis points to ziel/innen, so verweis/.. is ziel. Shortening the path as mere
    // text would give the home folder, which the last check rules out.
    const fs::path target = home.path() / "ziel" / "innen";
    fs::create_directories(target);
    fs::create_directory_symlink(target, home.path() / "verweis");
    // Joining paths with / keeps the ".." as written, so the program receives it unresolved.
    const CliResult r =
        run(db() + "--yes --dir " + shellQuote((home.path() / "verweis" / "..").string()));
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path file = home.path() / "ziel" / "NoTimeRestrict_NoGrpRestrict.xls";
    EXPECT_EQ(r.out, file.string() + "\n");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(home.path() / "NoTimeRestrict_NoGrpRestrict.xls"));
}

// A store that cannot be used is reported once and read as empty: a run that names its criteria
// goes on, a run that depends on the remembered ones (--last) does not.
TEST_F(ExportCommand, ADamagedStoreWarnsAndOnlyALastRunFails) {
    const fs::path file = home.path() / ".config" / "velmora" / "settings.txt";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "velmora-settings 1\nK\tSalesStatistic\tkaputt\n";
    CliResult r = run(db() + "--yes --plz-from 10000 --plz-to 19999");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warnung: Die Einstellungsdatei '" + file.string() + "' ist beschädigt"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, (exportDir() / "NoTimeRestrict_NoGrpRestrict.xls").string() + "\n");
    EXPECT_EQ(r.err.find("Fehler"), std::string::npos)
        << "no error dialog after the warning: " << r.err;

    // This time the header line is replaced as well, and --last leaves the run nothing else to
    // take its criteria from.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "kaputt\n";
    r = run(db() + "--yes --last");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ist beschädigt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Mit --last fehlen die gemerkten Kriterien"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;

    // A store that is no file is never replaced: --remember cannot remember, and says so.
    fs::remove(file);
    // A folder under the settings file's name can be neither read nor replaced as a file. The
    // export itself still succeeds and prints its path, yet the run exits 1 because the criteria
    // were not stored.
    fs::create_directory(file);
    // The workbook of the first run still has the expected name, so overwrite is needed to get the
    // same path again.
    r = run(db() + "--yes --remember --if-exists overwrite");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("keine gewöhnliche Datei"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("die Kriterien konnten nicht gemerkt werden"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, (exportDir() / "NoTimeRestrict_NoGrpRestrict.xls").string() + "\n");
    EXPECT_TRUE(fs::is_directory(file));
}

// Exports with --remember at the same time: the store ends with one run's criteria and folder,
// never a mix of two.
TEST_F(ExportCommand, ConcurrentRememberRunsNeverMixTheirCriteria) {
    // Each run's values are built from its number: run 3 uses 30000 to 39999, 04.2005 and lauf3,
    // so settings from different runs can be told apart. Keep this at 9 or below, since i + 1 has
    // to stay a single digit in the month.
    constexpr int kRuns = 6;
    std::string command;
    for (int i = 0; i < kRuns; ++i) {
        const std::string n = std::to_string(i);
        // The & at the end sends each run to the background so that they overlap. Their output is
        // dropped, since only the store they leave is judged.
        command += "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME=" +
                   shellQuote(home.path().string()) + " " + shellQuote(VELMORA_PROGRAM) +
                   " export " + db() + "--yes --remember --plz-from " + n + "0000 --plz-to " + n +
                   "9999 --from 0" + std::to_string(i + 1) + ".2005 --dir " +
                   shellQuote((home.path() / ("lauf" + n)).string()) + " >/dev/null 2>&1 & ";
    }
    // The shell's wait holds until the background runs have ended, so the store is read in its
    // final state.
    ASSERT_EQ(runCommand(command + "wait").status, 0);
    std::map<std::string, std::string> stored;
    std::istringstream lines(settingsText());
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
        // A stored value has five fields between tabs, as in K, SalesStatistic, LowerDate, T,
        // 01062005: the name is the third and the value the fifth. An empty value gives only four,
        // because getline reports no field after the last tab, and is passed over.
        if (fields.size() == 5 && fields[0] == "K") stored[fields[2]] = fields[4];
    }
    // operator[] makes an empty entry for a missing name, so this check also stops the test before
    // substr and stoi work on nothing.
    ASSERT_EQ(stored["LowerZIP"].size(), 5u) << settingsText();
    // The first digit tells whose criteria were stored, and the other settings are worked out from
    // it: digit 3 requires the start date 01042005.
    const std::string n = stored["LowerZIP"].substr(0, 1);
    EXPECT_EQ(stored["UpperZIP"], n + "9999");
    EXPECT_EQ(stored["LowerDate"], "010" + std::to_string(std::stoi(n) + 1) + "2005");
    EXPECT_EQ(stored["ExportDir"], (home.path() / ("lauf" + n)).string());
}

TEST_F(ExportCommand, OneCustomersOrders) {
    // The id is taken from the sales of company 1, the one exported without --company, so there
    // are orders to write.
    const auto ids =
        sqliteRows(demoSqliteLocation(),
                   "SELECT SuPrAddrId FROM Q9000_SalesStatistic WHERE PrAmCompanyId = 1 LIMIT 1");
    ASSERT_EQ(ids.size(), 1u);
    const CliResult r = run(db() + "--yes --customer " + ids[0][0] + " --dir " +
                            shellQuote((home.path() / "k").string()));
    ASSERT_EQ(r.status, 0) << r.err;
    // The customer's id takes the place of the group part in the file name.
    const fs::path file = home.path() / "k" / ("NoTimeRestrict_" + ids[0][0] + "AddID.xls");
    EXPECT_EQ(r.out, file.string() + "\n");
    const XlsSheet sheet = inspect(file);
    // Row 0 holds the headline and row 1 the captions, so the orders start in row 2.
    for (int row = 2; row <= sheet.lastRow(); ++row) {
        ASSERT_NE(sheet.at(row, 1), nullptr);
        // Compared as numbers, so a different spelling of the same id in the cell does not matter.
        EXPECT_EQ(std::stol(sheet.cell(row, 1).value), std::stol(ids[0][0]));
    }
}

}  // namespace
}  // namespace velmora::testing
