// What the company database itself can hand the export, on SQLite and PostgreSQL: a sales view
// that can be opened but not read (a user without the right to read it), and amounts that are
// not finite numbers. The view check at the dialog's load reads the view, so the dialog says so
// at once; a line whose amount is not finite fails as a line, and `velmora export` says so with
// exit code 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>

#include "host/db/open_database.h"
#include "host/db/pg_connection.h"
#include "host/db/sqlite_connection.h"
#include "host/demo/demo_company.h"
#include "test_support/pg_test_server.h"
#include "reliability_host.h"
#include "session/session.h"
#include "test_support/xls_readers.h"

namespace velmora::reliability {
namespace {

struct CliRun {
    int status;
    std::string out, err;
};

// `velmora export --yes` on `location` into `dir`, with a home folder of its own under `root`.
CliRun runExport(const fs::path& root, const std::string& location, const fs::path& dir,
                 const std::string& flags) {
    const std::string command =
        "env HOME=" + testing::shellQuote(root.string()) +
        " XDG_CONFIG_HOME=" + testing::shellQuote((root / "config").string()) + " " +
        VELMORA_PROGRAM " export --yes " + flags + " --db " + testing::shellQuote(location) +
        " --dir " + testing::shellQuote(dir.string()) + " 2>" +
        testing::shellQuote((root / "stderr.txt").string());
    const testing::CommandResult r = testing::runCommand(command);
    return {r.status, r.out, fileContent(root / "stderr.txt")};
}

class EngineValues : public ::testing::TestWithParam<const char*> {
protected:
    TempDir root{"velmora-rel-eng"};
    std::string location;  // the demo company's copy, to change
    bool pg = std::string(GetParam()) == "PostgreSQL";

    void SetUp() override {
        if (pg) {
            static int copies = 0;
            location = testing::PgTestServer::instance().createDatabase("reliability_values_" +
                                                                        std::to_string(copies++));
            host::demo::generate(location, 2000, 5);
        } else {
            fs::copy_file(demoSqliteFile(), root.path() / "firma.sqlite");
            location = "sqlite:" + (root.path() / "firma.sqlite").string();
        }
    }
    void exec(const std::string& sql) {
        if (pg) {
            host::PgConnection(location, false).exec(sql);
        } else {
            host::SqliteConnection(location.substr(7), host::SqliteConnection::Mode::ReadWrite)
                .exec(sql);
        }
    }
};

TEST_P(EngineValues, ASalesViewThatCannotBeReadIsReportedAtLoad) {
    std::string reader = location;
    if (pg) {
        // A user who may read every table but the sales view.
        exec(
            "DO $$ BEGIN CREATE ROLE velmora_ohne_view LOGIN; EXCEPTION WHEN duplicate_object THEN "
            "NULL; END $$;"
            "GRANT SELECT ON ALL TABLES IN SCHEMA public TO velmora_ohne_view;"
            "REVOKE SELECT ON q9000_salesstatistic FROM velmora_ohne_view;");
        reader.replace(reader.find("user=velmora"), std::string("user=velmora").size(),
                       "user=velmora_ohne_view");
    } else {
        // A view that prepares and fails when its first row is read.
        exec(
            "DROP VIEW Q9000_SalesStatistic;"
            "CREATE VIEW Q9000_SalesStatistic AS SELECT p.PrAmCompanyId AS PrAmCompanyId, "
            "json('{' || p.PrAmQuantity) AS Kaputt FROM SalesPositions p;");
    }
    HostUnderTest host(host::openDatabase(reader), root.path() / "einstellungen");
    ui::ScriptedToolkit toolkit;
    dialogs::SalesStatistic dialog(toolkit);
    dialog.load();
    const auto boxes = shownBoxes(toolkit);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.title, "Datenexport nicht möglich!");
    EXPECT_EQ(boxes[0].request.text,
              "Der View 'Q9000_SalesStatistic' existiert nicht auf der Datenbank! Setzen Sie sich "
              "bitte mit QBX in "
              "Verbindung.");
    EXPECT_FALSE(dialog.cmdFunctions[0].enabled());
    EXPECT_EQ(host.errorBox->shownCount(), 0);
    EXPECT_GT(dialog.criteria.GroupTable.lastRow(), 0) << "the load stopped before its last step";
}

TEST_P(EngineValues, AnAmountThatIsNotFiniteFailsItsLineAndTheRun) {
    // SQLite sums two of the largest amounts to infinity; PostgreSQL's numbers know NaN.
    const auto ids = pg ? std::string("(SELECT MIN(PrAmPositionId) FROM SalesPositions)")
                        : std::string(
                              "(SELECT PrAmPositionId FROM SalesPositions WHERE PrAmProcessId = "
                              "(SELECT MIN(PrAmProcessId) FROM SalesPositions) LIMIT 2)");
    exec(std::string("UPDATE SalesPositions SET PrAmPriceEuro = ") + (pg ? "'NaN'" : "1e308") +
         " WHERE PrAmPositionId IN " + ids + ";");
    const fs::path dir = root.path() / "Exporte";
    const CliRun r = runExport(root.path(), location, dir, "");
    const std::string& err = r.err;
    EXPECT_EQ(r.status, 1) << err;
    EXPECT_NE(err.find("ist keine endliche Zahl und kann nicht in die Tabelle geschrieben werden"),
              std::string::npos)
        << err;
    EXPECT_NE(
        err.find("Die Datei wurde geschrieben, aber während des Exports wurde ein Fehler gemeldet"),
        std::string::npos)
        << err;
    const fs::path workbook = dir / "NoTimeRestrict_NoGrpRestrict.xls";
    EXPECT_EQ(r.out, workbook.string() + "\n");
    const testing::FreexlOutput cells = testing::readWithFreexl(workbook);
    ASSERT_TRUE(cells.ok()) << cells.failure;
    for (const auto& row : cells.rows) {
        for (const std::string& cell : row) {
            char* end = nullptr;
            const double number = std::strtod(cell.c_str(), &end);
            if (!cell.empty() && *end == '\0') {
                EXPECT_TRUE(std::isfinite(number)) << cell;
            }
        }
    }
}

// A failure the error dialog reports for one line while the run goes on to write the workbook
// (an order number beyond 32 bits; PostgreSQL's INTEGER columns cannot hold one) is a failed run.
TEST(EngineValuesSqlite, AnOrderNumberBeyond32BitsFailsItsLineAndTheRun) {
    TempDir root("velmora-rel-eng");
    const fs::path file = root.path() / "firma.sqlite";
    fs::copy_file(demoSqliteFile(), file);
    host::SqliteConnection(file.string(), host::SqliteConnection::Mode::ReadWrite)
        .exec(
            "UPDATE SalesPositions SET PrAmProcessId = 5000000000 WHERE PrAmProcessId = "
            "(SELECT MIN(SuPrProcessId) FROM SalesDocuments WHERE SuPrCompId = 1);"
            "UPDATE SalesDocuments SET SuPrProcessId = 5000000000 WHERE SuPrProcessId = "
            "(SELECT MIN(SuPrProcessId) FROM SalesDocuments WHERE SuPrCompId = 1);");
    const fs::path dir = root.path() / "Exporte";
    const CliRun r = runExport(root.path(), "sqlite:" + file.string(), dir, "--form order");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Prozedur: InsertLineInSpread"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, (dir / "NoTimeRestrict_NoGrpRestrict.xls").string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "NoTimeRestrict_NoGrpRestrict.xls"));
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineValues, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

}  // namespace
}  // namespace velmora::reliability
