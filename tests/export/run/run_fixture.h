#pragma once
// What the export run tests share: a host session in a temporary folder (desktop, error box,
// settings store, support services, a database), the demo company generated once per test
// process on SQLite and on PostgreSQL, and a small form with the controls the run works on,
// loaded from the database as the export dialog loads its tables.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export/export_criteria.h"
#include "export/run/export_run.h"
#include "host/desktop.h"
#include "host/error_box.h"
#include "host/settings_store.h"
#include "session/host_api.h"
#include "sheet/sheet.h"
#include "test_support/temp_dir.h"
#include "ui/data_grid.h"
#include "ui/form.h"
#include "ui/list_box.h"
#include "ui/scripted_toolkit.h"
#include "ui/tab_control.h"

namespace velmora::testing {

namespace fs = std::filesystem;

// Locations of the demo company (5,000 positions, seed 11), generated on first use.
const std::string& demoSqliteLocation();
const std::string& demoPostgresLocation();

// The session globals of one test: host objects over `database`, settings in a temp folder.
class RunSession {
public:
    explicit RunSession(std::shared_ptr<hostapi::Database> database);
    ~RunSession();

    std::shared_ptr<host::Desktop> desktop;
    std::shared_ptr<host::ErrorBox> errorBox;
    std::shared_ptr<host::SettingsStore> settings;
    TempDir dir;
};

// The export dialog's run in miniature: the criteria controls, progress page, grids, sheet.
class RunForm : public ui::Form, public exporter::CriteriaControlSet {
public:
    explicit RunForm(ui::Toolkit& toolkit);

    // Fills GroupTable and ProdClsTable from the session's database, nothing selected.
    void loadTables();
    // Selects "gruppiert nach PLZ" (true) or "Detailausgabe je Auftrag".
    void byPostalCode(bool yes);
    void transferPClss();

    exporter::ExportCriteria criteria;
    ui::ListBox List1;
    ui::TabControl SSTab1{3};
    ui::DataGrid SSDBGrid1;
    ui::DataGrid SSDBGrid2;
    sheet::Sheet fpSpread1;
    exporter::ExportRun run;

    exporter::CriteriaControls controls();
};

// Clock for the progress list: always 14:05:09.
exporter::TimeOfDay fixedTime();

// Rows of a statement, each field as text (null as "<null>"), read straight from SQLite.
std::vector<std::vector<std::string>> sqliteRows(const std::string& location,
                                                 const std::string& sql);

// One workbook cell as xlrd reports it.
struct XlsCell {
    int row = 0;
    int col = 0;
    std::string type;   // "text", "number", "blank"
    std::string value;  // as printed (numbers in JSON form)
    std::string font;
    double size = 0;
    bool bold = false;
    bool italic = false;
    std::string halign;
    std::string format;
};
struct XlsSheet {
    std::vector<XlsCell> cells;
    std::vector<std::map<std::string, std::string>> merged, widths, heights;
    const XlsCell* at(int row, int col) const;    // null when the cell is empty
    const XlsCell& cell(int row, int col) const;  // an empty cell (type "") when there is none
    int lastRow() const;
};
// Reads a workbook with xlrd; fails the test when it cannot (and returns no cells).
XlsSheet inspect(const fs::path& workbook);

}  // namespace velmora::testing
