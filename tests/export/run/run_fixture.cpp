/*
 * Sets up the surroundings of an export run and reads back what it produced. A RunSession fills
 * the session globals with host objects and resets them when it goes; a RunForm used while it
 * lives loads its tables from that session's database and hands its controls to the run. The demo
 * databases are generated on first use and then shared by the tests of the process. Database rows
 * are read back through sqlite3 and workbook cells through xlrd, and what cannot be opened is
 * reported as a test failure.
 */
#include "run_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "host/db/open_database.h"
#include "host/demo/demo_company.h"
#include "test_support/pg_test_server.h"
#include "session/session.h"
#include "session/support_services.h"
#include "test_support/xls_readers.h"

namespace velmora::testing {

namespace {

TempDir& processDir() {
    static TempDir dir;
    return dir;
}

}  // namespace

const std::string& demoSqliteLocation() {
    // The lambda runs once, when the static is initialized, and later calls return the same
    // location. Rows that a test changes there therefore stay changed for the tests after it.
    static const std::string location = [] {
        std::string l = "sqlite:" + (processDir().path() / "demo.sqlite").string();
        host::demo::generate(l, 5000, 11);
        return l;
    }();
    return location;
}

const std::string& demoPostgresLocation() {
    static const std::string location = [] {
        std::string l = PgTestServer::instance().createDatabase("run_demo");
        // Takes the same two numbers as the SQLite database, so a test can expect the same size of
        // company on either one.
        host::demo::generate(l, 5000, 11);
        return l;
    }();
    return location;
}

RunSession::RunSession(std::shared_ptr<hostapi::Database> database) {
    using namespace velmora::session;
    // Has to come before the assignments: it clears what an earlier test left, and further down it
    // would undo the new values.
    resetSessionValues();
    desktop = std::make_shared<host::Desktop>();
    errorBox = std::make_shared<host::ErrorBox>(stderr);
    // The body runs after all members are constructed, so dir can be used here although the class
    // declares it last.
    settings = std::make_shared<host::SettingsStore>(dir.path() / "settings");
    CompanyID = 1;
    CompanyName = "Testfirma";
    SettingsScopeID = 1;
    LanguageID = 49;
    HostDesktop = desktop;
    HostDatabase = std::move(database);
    HostRegistry = settings;
    HostErrorBox = errorBox;
    SupportServices = std::make_unique<support::Services>();
    TextCatalog = std::make_unique<support::Catalog>();
}

RunSession::~RunSession() {
    session::resetSessionValues();
    session::SupportServices.reset();
    session::TextCatalog.reset();
}

// The run is declared after the criteria, grids, tabs and sheet, so these are constructed before
// they are handed to it. The callback captures this form, which must therefore stay where it is
// while the run can call it.
RunForm::RunForm(ui::Toolkit& toolkit)
    : ui::Form(toolkit, "SalesStatistic"),
      run(exporter::ExportDialogControls{criteria, controls(), List1, SSTab1, SSDBGrid1, SSDBGrid2,
                                         fpSpread1, [this] { transferPClss(); }}) {
    optExport[0].setValue(true);
    optFileFormat[0].setValue(true);
    SSTab1.setTabVisible(2, false);
    // With a fixed clock the stamps in the progress list can be compared as whole texts.
    run.progress().setClock(fixedTime);
}

exporter::CriteriaControls RunForm::controls() { return controlsOf(*this); }

void RunForm::byPostalCode(bool yes) { optExport[yes ? 0 : 1].setValue(true); }

void RunForm::loadTables() {
    using namespace velmora::exporter;
    hostapi::Database& db = *session::HostDatabase;
    // Emptying both tables first lets a test call this again without doubling the rows. A session
    // with a database must exist by now, since HostDatabase is dereferenced above.
    criteria.GroupTable.reset();
    auto groups = db.OpenRecordset("SELECT * FROM AddrGroups ORDER BY AdGrDescription");
    for (; !groups->IsEOF(); groups->MoveNext()) {
        const int32_t r = criteria.GroupTable.appendRow();
        criteria.GroupTable.setCell(r, group_column::kFlag, "0");
        criteria.GroupTable.setCell(r, group_column::kShortName,
                                    groups->Field("AdGrDescription").toText());
        criteria.GroupTable.setCell(r, group_column::kGroupId,
                                    groups->Field("AdGrGroupId").toText());
    }
    groups->CloseMe();
    criteria.ProdClsTable.reset();
    auto classes = db.OpenRecordset("SELECT * FROM ProduktKlassen WHERE PrKlCompId= " +
                                    std::to_string(session::CompanyID));
    for (; !classes->IsEOF(); classes->MoveNext()) {
        const int32_t r = criteria.ProdClsTable.appendRow();
        criteria.ProdClsTable.setCell(r, class_column::kFlag, "0");
        criteria.ProdClsTable.setCell(r, class_column::kDescription,
                                      classes->Field("PrKlDescription").toText());
        criteria.ProdClsTable.setCell(r, class_column::kCode,
                                      classes->Field("PrKlProduktClass").toText());
    }
    classes->CloseMe();
}

// Looks up the description of each selected class by its code and copies it into the selection. If
// the second row of ProdClsTable has code "200", a selected row with "200" gets that row's
// description; a selected code that is not listed keeps the description it had.
void RunForm::transferPClss() {
    using namespace velmora::exporter;
    SelectionTable& sel = criteria.SelProdClses;
    const SelectionTable& all = criteria.ProdClsTable;
    // Rows count from 1 and lastRow is included, so an empty selection skips the loop.
    for (int32_t i = 1; i <= sel.lastRow(); ++i) {
        for (int32_t j = 1; j <= all.lastRow(); ++j) {
            if (all.cell(j, class_column::kCode) == sel.cell(i, run_class_column::kCode)) {
                sel.setCell(i, run_class_column::kDescription,
                            all.cell(j, class_column::kDescription));
                // The first row with the code wins if it is listed twice.
                break;
            }
        }
    }
}

exporter::TimeOfDay fixedTime() { return exporter::TimeOfDay{14, 5, 9}; }

std::vector<std::vector<std::string>> sqliteRows(const std::string& location,
                                                 const std::string& sql) {
    // Accepts a location or a plain path: "sqlite:/tmp/demo.sqlite" loses its seven-character
    // prefix, anything else is used as it is.
    const std::string path = location.rfind("sqlite:", 0) == 0 ? location.substr(7) : location;
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    // Read-only mode never creates a file, so a wrong path fails here instead of giving an empty
    // database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        // sqlite3 usually hands out a handle even when opening fails, and it has to be closed too;
        // closing null does nothing.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
        sqlite3_close(db);
        return rows;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const unsigned char* text = sqlite3_column_text(stmt, c);
            row.push_back(sqlite3_column_type(stmt, c) == SQLITE_NULL
                              ? "<null>"
                              : reinterpret_cast<const char*>(text));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Searches from the front and returns a pointer into cells, which is good only until that vector
// changes.
const XlsCell* XlsSheet::at(int row, int col) const {
    for (const XlsCell& c : cells) {
        if (c.row == row && c.col == col) return &c;
    }
    return nullptr;
}

int XlsSheet::lastRow() const {
    // Stays -1 when there are no cells, so it cannot be taken for row 0, the first row.
    int last = -1;
    for (const XlsCell& c : cells) last = std::max(last, c.row);
    return last;
}

const XlsCell& XlsSheet::cell(int row, int col) const {
    // Static because a reference to it is returned, and so shared by all lookups that find
    // nothing.
    static const XlsCell none;
    const XlsCell* found = at(row, col);
    return found != nullptr ? *found : none;
}

XlsSheet inspect(const fs::path& workbook) {
    XlsSheet sheet;
    const ReaderOutput result = readWithXlrd(workbook);
    if (!result.ok()) {
        // Does not end the calling test, which goes on with an empty sheet.
        ADD_FAILURE() << result.failure;
        return sheet;
    }
    for (const JsonObject& o : inspectCells(result.out)) {
        XlsCell c;
        auto get = [&o](const char* key) {
            auto it = o.find(key);
            return it == o.end() ? std::string() : it->second;
        };
        // Row and column are required: get returns an empty text for a missing key, and std::stoi
        // throws on that.
        c.row = std::stoi(get("row"));
        c.col = std::stoi(get("col"));
        c.type = get("type");
        c.value = get("value");
        c.font = get("font_name");
        // The size may be missing and then counts as 0; std::stod would throw on the empty text.
        c.size = get("font_size_pt").empty() ? 0 : std::stod(get("font_size_pt"));
        c.bold = get("bold") == "true";
        c.italic = get("italic") == "true";
        c.halign = get("halign");
        c.format = get("number_format");
        sheet.cells.push_back(std::move(c));
    }
    sheet.merged = objectsAfter(result.out, "merged_ranges");
    sheet.widths = objectsAfter(result.out, "column_widths");
    sheet.heights = objectsAfter(result.out, "row_heights");
    return sheet;
}

}  // namespace velmora::testing
