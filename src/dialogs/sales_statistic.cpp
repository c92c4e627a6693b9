/*
 * Drives the export dialog from its designed state to a started export. The constructor sets up
 * the controls and only then binds the handlers; Form_Load fills the two selection tables from the
 * database, restores the remembered criteria, lets the grids read and at last decides whether an
 * export may be started. The tables in criteria are the shared state: the grids show and tick
 * their rows, and the remembered settings are matched against them. A change of output form or
 * customer ends in ClientEnabling, which works out afresh which other restrictions can still be
 * edited.
 */
#include "dialogs/sales_statistic.h"

#include <memory>
#include <utility>

#include "export/message_boxes.h"
#include "export/criteria_settings.h"
#include "export/criteria_validation.h"
#include "export/run/target_file.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"
#include "sheet/workbook_format.h"

namespace velmora::dialogs {
namespace {

using exporter::kModuleName;
using exporter::SelectionTable;

// Closes a record set that its procedure opened, also when the procedure fails on the way;
// the normal path closes it explicitly, so that a failing close is reported there.
class OpenRecordset {
public:
    // Takes ownership. A null record set is refused here, so that operator-> has an object to work
    // on until close() is called.
    explicit OpenRecordset(std::unique_ptr<hostapi::Recordset> recordset)
        : m_rs(std::move(recordset)) {
        if (!m_rs) throw objectMissing("Recordset", FailureCategory::Database);
    }
    // Does nothing after close(), which leaves m_rs empty. Failures are swallowed because the
    // destructor may run while another failure is unwinding, and a second exception leaving it
    // would end the program.
    ~OpenRecordset() {
        if (!m_rs) return;
        try {
            m_rs->CloseMe();
        } catch (...) {}
    }
    OpenRecordset(const OpenRecordset&) = delete;
    OpenRecordset& operator=(const OpenRecordset&) = delete;

    hostapi::Recordset* operator->() const { return m_rs.get(); }
    // Moves the record set out before closing it: should CloseMe fail, the destructor finds m_rs
    // empty and does not close a second time. Call it once at most, and do not use operator->
    // afterwards.
    void close() {
        std::unique_ptr<hostapi::Recordset> rs = std::move(m_rs);
        rs->CloseMe();
    }

private:
    std::unique_ptr<hostapi::Recordset> m_rs;
};

// The text of a group id: its decimal digits. A record without an id cannot be selected later,
// so it stops the load, as the conversion of a missing value does.
std::string idText(const Value& id) {
    // Raised inside Form_Load, this ends the load there, so cmdFunctions[0] keeps the disabled
    // state that setUpControls gave it.
    if (id.isNull()) throw Failure(FailureCategory::Input, 94, "Unzulässige Verwendung von Null");
    return id.toText();
}

// The unbound read protocol over one selection table: bookmark b is table row b + 1, `lastRow`
// the last bookmark the grid may show, `readRow` the read cursor.
void readTableRows(const SelectionTable& table, int32_t lastRow, int32_t& readRow, int32_t columns,
                   ui::RowBuffer& buffer, std::optional<int32_t> start, bool backward,
                   ui::DataGrid& grid) {
    // An empty table also resets the grid's own row count, and the read cursor stays as it was.
    if (table.lastRow() == 0) {
        buffer.setRowCount(0);
        grid.setRows(0);
        return;
    }
    // The start row itself is not delivered again: from bookmark 4 the reading goes on at 5, or
    // backwards at 3. Without a start it begins at the first bookmark, or backwards at the last.
    if (start) {
        readRow = backward ? *start - 1 : *start + 1;
    } else {
        readRow = backward ? lastRow : 0;
    }
    int32_t delivered = 0;
    // Buffer rows are filled in reading direction. Three rows requested backwards from bookmark 4
    // give the bookmarks 3, 2, 1 in buffer rows 0, 1, 2, taken from table rows 4, 3, 2.
    for (int32_t i = 0; i < buffer.requestedRowCount(); ++i) {
        // Stops at either end of the table. With lastRow 2, a forward read from bookmark 2 puts
        // the cursor on 3 and delivers nothing.
        if (readRow < 0 || readRow > lastRow) break;
        // Table column c goes to grid column c, so the tables and the setColumns lists must keep
        // the same order, with the check mark in column 0.
        for (int32_t c = 0; c < columns; ++c)
            buffer.setValue(i, c, Value(table.cell(readRow + 1, c)));
        buffer.setBookmark(i, readRow);
        readRow += backward ? -1 : 1;
        ++delivered;
    }
    // Reports the rows really filled, which may be fewer than requested.
    buffer.setRowCount(delivered);
}

// Stores the selection column of a written row: the decimal text of the number its text starts
// with ("-1" ticked, "0" cleared); a null cell changes nothing.
void writeTableFlag(SelectionTable& table, const ui::RowBuffer& buffer, int32_t bookmark) {
    // Only the check mark in column 0 is looked at, since the other grid columns are declared
    // read-only.
    const Value& cell = buffer.value(0, 0);
    if (cell.isNull()) return;
    // A tick on bookmark 4 lands in table row 5. Going through a number gives the flag one
    // spelling, whatever text follows the digits in the cell.
    table.setCell(bookmark + 1, 0, Value(leadingNumber(cell.toText())).toText());
}

}  // namespace

// Both base classes are complete before the members, so controlsOf can already reach the criteria
// controls. m_run is built from m_controls, criteria and the grids; members are initialised in the
// order of their declaration, so m_run has to stay declared after all of them.
SalesStatistic::SalesStatistic(ui::Toolkit& toolkit, AddressChooser* chooser)
    : ui::Form(toolkit, "SalesStatistic"),
      m_chooser(chooser),
      m_controls(controlsOf(*this)),
      m_run(exporter::ExportDialogControls{criteria, m_controls, List1, SSTab1, SSDBGrid1,
                                           SSDBGrid2, fpSpread1, [this] { transferPClss(); }}) {
    setUpControls();
    bindHandlers();
}

SalesStatistic::~SalesStatistic() = default;

// Since no handler runs yet, states that depend on one another are set by hand: the customer
// controls are disabled as optExport_Click(0) would do it, and the charts box as the file format
// handler would.
void SalesStatistic::setUpControls() {
    setCaption("Export Umsatzdaten");

    SSTab1.setIdentity("SSTab1");
    SSTab1.setTabCaption(0, "Allgemein");
    SSTab1.setTabCaption(1, "Summen über einzelne Produktklassen");
    SSTab1.setTabCaption(2, "Exportfortschritt");
    SSTab1.setTab(0);

    Label1[0].setCaption("Zeitraum:");
    Label1[1].setCaption("PLZ-Bereich:");
    Label1[2].setCaption("-");
    Label1[3].setCaption("-");
    Label1[4].setCaption("spezieller Kunde:");
    Label1[4].setEnabled(false);
    Label1[5].setCaption("Export nach:");
    lblPeriod.setIdentity("lblPeriod");
    // Called directly because the date boxes are not observed until bindHandlers.
    showPeriod();

    SSDBGrid1.setIdentity("SSDBGrid1");
    SSDBGrid1.setCaption("Auswahl Kundengruppe(n)");
    // Four columns, the same number that SSDBGrid1_UnboundReadData passes on. The group id is kept
    // in the table too but has no grid column; a column added here needs its place in the table
    // and a higher count there.
    SSDBGrid1.setColumns({
        ui::GridColumn("", "Selected", 450, ui::ColumnStyle::CheckBox),
        ui::GridColumn("Kurzbez.", "GrpShort", 1065, ui::ColumnStyle::Edit, true),
        ui::GridColumn("Gruppen-Bezeichnung", "GrpLong", 3090, ui::ColumnStyle::Edit, true),
        ui::GridColumn("Gruppe", "GrpName", 1980, ui::ColumnStyle::Edit, true),
    });

    chkGrpIndipendent.setIdentity("chkGrpIndipendent");
    chkGrpIndipendent.setCaption("Datenermittlung unabhängig von Kundengruppen");

    Frame1.setIdentity("Frame1");
    Frame1.setCaption("Ausgabe");
    optExport[0].setCaption("gruppiert nach PLZ");
    optExport[1].setCaption("Detailausgabe je Auftrag");
    optExport[0].setValue(true);  // before the handlers are bound: the designed state runs nothing
    lblFileFormat.setIdentity("lblFileFormat");
    lblFileFormat.setCaption("Dateiformat:");
    optFileFormat[0].setCaption(std::string(sheet::formatLabel(sheet::WorkbookFormat::Xls)));
    optFileFormat[1].setCaption(std::string(sheet::formatLabel(sheet::WorkbookFormat::Xlsx)));
    optFileFormat[0].setValue(true);
    chkCharts.setIdentity("chkCharts");
    chkCharts.setCaption("mit Auswertung (Diagramme)");
    chkCharts.setEnabled(false);  // .xls is chosen: its workbook has no place for charts

    txtClient.setIdentity("txtClient");
    txtClient.setReadOnly(true);
    txtClient.setEnabled(false);
    cmdSelectClient.setIdentity("cmdSelectClient");
    cmdSelectClient.setCaption("...");
    cmdSelectClient.setToolTip("Dialog zur Auswahl eines speziellen Kunden öffnen");
    cmdSelectClient.setEnabled(false);

    txtTargetDir.setIdentity("txtTargetDir");
    txtTargetDir.setReadOnly(true);
    Command1.setIdentity("Command1");
    Command1.setCaption("...");
    Command1.setToolTip("Exportverzeichnis ändern...");

    chkNoHeadline.setIdentity("chkNoHeadline");
    chkNoHeadline.setCaption("Detailbeschreibung in erster Zeile des Excel-Sheet unterdrücken");

    chkSpecProdClsSums.setIdentity("chkSpecProdClsSums");
    chkSpecProdClsSums.setCaption(
        "Summen über Produktklassen auf spezielle Produktklassen einschränken");

    SSDBGrid2.setIdentity("SSDBGrid2");
    SSDBGrid2.setCaption("Einschränkung der Ausgabe über Produktklassen-Summen");
    // Two columns, matching the count in SSDBGrid2_UnboundReadData; the class code stays in the
    // table, unseen.
    SSDBGrid2.setColumns({
        ui::GridColumn("", "Selected", 450, ui::ColumnStyle::CheckBox),
        ui::GridColumn("Produktklasse", "ProdClsBez", 6135, ui::ColumnStyle::Edit, true),
    });

    List1.setIdentity("List1");
    cmdFunctions[0].setCaption("&Exportieren");
    cmdFunctions[0].setEnabled(false);  // until the load has found the sales view
    cmdFunctions[1].setCaption("&Schließen");
    QBX_Gradient1.setIdentity("QBX_Gradient1");
}

// The lambdas hold the form's address, so the form must stay where it is as long as its controls
// can raise events.
void SalesStatistic::bindHandlers() {
    SSDBGrid1.onUnboundReadData = [this](ui::RowBuffer& b, std::optional<int32_t> s, bool r) {
        SSDBGrid1_UnboundReadData(b, s, r);
    };
    SSDBGrid2.onUnboundReadData = [this](ui::RowBuffer& b, std::optional<int32_t> s, bool r) {
        SSDBGrid2_UnboundReadData(b, s, r);
    };
    SSDBGrid1.onUnboundWriteData = [this](ui::RowBuffer& b, int32_t w) {
        SSDBGrid1_UnboundWriteData(b, w);
    };
    SSDBGrid2.onUnboundWriteData = [this](ui::RowBuffer& b, int32_t w) {
        SSDBGrid2_UnboundWriteData(b, w);
    };
    SSDBGrid1.onChange = [this] { SSDBGrid1_Change(); };
    SSDBGrid2.onChange = [this] { SSDBGrid2_Change(); };
    SSDBGrid1.onAfterUpdate = [this](int16_t& status) { SSDBGrid1_AfterUpdate(status); };
    SSDBGrid2.onAfterUpdate = [this](int16_t& status) { SSDBGrid2_AfterUpdate(status); };
    // The index is captured by value: each control keeps its own number and passes it as the
    // handler's Index.
    for (int16_t i = 0; i < 2; ++i) {
        optExport[i].onClick = [this, i] { optExport_Click(i); };
        txtPLZ[i].onKeyPress = [this, i](int16_t& key) { txtPLZ_KeyPress(i, key); };
    }
    for (std::size_t i = 0; i < 2; ++i) {
        // Typing counts as well as a finished value, so the period in words follows the input
        // while it is being entered.
        Dates[i].observe([this](ui::Change change) {
            if (change == ui::Change::Value || change == ui::Change::Typing) showPeriod();
        });
    }
    for (std::size_t i = 0; i < 2; ++i) {
        // Both options run the same test on option 1 instead of using their own index, so the
        // result depends only on which format is chosen, not on which option raised the click.
        optFileFormat[i].onClick = [this] { chkCharts.setEnabled(optFileFormat[1].value()); };
    }
    chkGrpIndipendent.onClick = [this] { chkGrpIndipendent_Click(); };
    chkSpecProdClsSums.onClick = [this] { chkSpecProdClsSums_Click(); };
    cmdSelectClient.onClick = [this] { cmdSelectClient_Click(); };
    for (int16_t i = 0; i < 2; ++i) cmdFunctions[i].onClick = [this, i] { cmdFunctions_Click(i); };
    Command1.onClick = [this] { Command1_Click(); };
    txtClient.onMouseDown = [this](int16_t button, int16_t shift, float x, float y) {
        txtClient_MouseDown(button, shift, x, y);
    };
}

void SalesStatistic::showPeriod() {
    lblPeriod.setCaption(exporter::periodInWords(Dates[0], Dates[1]));
}

// ---------------------------------------------------------------------------------------------
// Load

void SalesStatistic::Form_Load() {
    // The step that enables the export button comes last. A failure anywhere before it ends the
    // load with the button still disabled.
    trapped(kModuleName, "Form_Load", [&] {
        session::hostDesktop().QBX_Desktop1().CenterForm(nativeWindow());
        List1.clear();
        SSTab1.setTabVisible(2, false);

        SelectionTable& groups = criteria.GroupTable;
        // Emptied first, so that a second load does not append the same groups again.
        groups.reset();
        {
            OpenRecordset rs(session::hostDatabase().OpenRecordset(
                "SELECT * FROM AddrGroups ORDER BY AdGrDescription"));
            // Rows are appended in the order of the query, so the first group becomes table row 1
            // and is shown under bookmark 0.
            while (!rs->IsEOF()) {
                const int32_t r = groups.appendRow();
                groups.setCell(r, exporter::group_column::kFlag, SelectionTable::kNotSelected);
                groups.setCell(
                    r, exporter::group_column::kShortName,
                    session::supportServices().ValueToText(rs->Field("AdGrDescription")));
                groups.setCell(
                    r, exporter::group_column::kLongName,
                    session::supportServices().ValueToText(rs->Field("AdGrDescriptionLong")));
                groups.setCell(r, exporter::group_column::kGroupName,
                               session::supportServices().ValueToText(rs->Field("AdGrGroupName")));
                // The id goes through idText and not ValueToText, because SelectedGroups remembers
                // the groups by this number and a row without it could not be found again.
                groups.setCell(r, exporter::group_column::kGroupId,
                               idText(rs->Field("AdGrGroupId")));
                rs->MoveNext();
            }
            rs.close();
        }

        SelectionTable& classes = criteria.ProdClsTable;
        classes.reset();
        {
            // Only the classes of the current company. The query names no order, so a row number
            // says nothing lasting about a class; ticks are remembered by class code for that
            // reason.
            OpenRecordset rs(session::hostDatabase().OpenRecordset(
                "SELECT * FROM ProduktKlassen WHERE PrKlCompId=" +
                exporter::signedNumberText(session::CompanyID)));
            while (!rs->IsEOF()) {
                const int32_t r = classes.appendRow();
                classes.setCell(r, exporter::class_column::kFlag, SelectionTable::kNotSelected);
                classes.setCell(
                    r, exporter::class_column::kDescription,
                    session::supportServices().ValueToText(rs->Field("PrKlDescription")));
                classes.setCell(
                    r, exporter::class_column::kCode,
                    session::supportServices().ValueToText(rs->Field("PrKlProduktClass")));
                rs->MoveNext();
            }
            rs.close();
        }

        // Has to stand between filling the tables and rebinding the grids: markSelected looks for
        // the remembered ids and codes in the filled tables, and the grids then read rows that
        // already carry their ticks.
        ReadLastSettings();

        session::supportServices().GridLook(SSDBGrid1);
        session::supportServices().GridLook(SSDBGrid2);

        // The last bookmark is one less than the last table row: 5 groups give 4, no groups give
        // -1. It is set before reBind because the reads use it as their upper limit.
        criteria.GroupGridLastRow = groups.lastRow() - 1;
        SSDBGrid1.reBind();
        criteria.ProdClsGridLastRow = classes.lastRow() - 1;
        SSDBGrid2.reBind();

        // setUpControls leaves this grid's state open, so it is brought in line with the restored
        // check box here.
        SSDBGrid2.setEnabled(chkSpecProdClsSums.checked());

        // Starts as an empty text, which is also what stands for "no folder chosen" below.
        Value exportDir{std::string()};
        session::hostRegistry().GetKeyValue(hostapi::kHkeyCurrentUser, exporter::kSettingsSection,
                                            "ExportDir", exportDir, hostapi::kValueText);
        // Without a folder of the user's choice the dialog shows the one the command line uses.
        const std::string storedDir = exportDir.toText();
        txtTargetDir.setText(storedDir.empty() ? exporter::defaultExportDirectory() : storedDir);

        cmdFunctions[0].setEnabled(IsViewAvailable());
    });
}

// True when the sales view can be opened and read. Whatever fails on the way, a missing record set
// included, gives false after a message to the user; nothing is thrown to the caller.
bool SalesStatistic::IsViewAvailable() {
    try {
        // One row is enough for the test. The result of IsEOF is dropped on purpose: a view
        // without rows counts as available.
        OpenRecordset rs(session::hostDatabase().OpenRecordset(
            "SELECT TOP 1 * FROM Q9000_SalesStatistic", hostapi::kRecordsetSnapshot));
        // Opening may only prepare the statement; the first row is read, so that a view the
        // user may not read (or that fails on reading) is found here and not during a run.
        (void)rs->IsEOF();
        rs.close();
        return true;
    } catch (...) {}
    // Guarded separately, so that a message box that cannot be shown does not keep the answer
    // false from Form_Load.
    try {
        msgBox(exporter::boxes::viewMissing());
    } catch (...) {}
    return false;
}

// ---------------------------------------------------------------------------------------------
// Selection grids

void SalesStatistic::SSDBGrid1_UnboundReadData(ui::RowBuffer& RowBuf,
                                               std::optional<int32_t> StartLocation,
                                               bool ReadPriorRows) {
    // Last row and read cursor belong to this grid alone; the product-class grid has its own pair,
    // so reads of the two grids may alternate.
    trapped(kModuleName, "SSDBGrid1_UnboundReadData", [&] {
        readTableRows(criteria.GroupTable, criteria.GroupGridLastRow, criteria.GroupGridReadRow, 4,
                      RowBuf, StartLocation, ReadPriorRows, SSDBGrid1);
    });
}

void SalesStatistic::SSDBGrid2_UnboundReadData(ui::RowBuffer& RowBuf,
                                               std::optional<int32_t> StartLocation,
                                               bool ReadPriorRows) {
    trapped(kModuleName, "SSDBGrid2_UnboundReadData", [&] {
        readTableRows(criteria.ProdClsTable, criteria.ProdClsGridLastRow,
                      criteria.ProdClsGridReadRow, 2, RowBuf, StartLocation, ReadPriorRows,
                      SSDBGrid2);
    });
}

// WriteLocation is the bookmark of the edited row; writeTableFlag turns it into the table row.
void SalesStatistic::SSDBGrid1_UnboundWriteData(ui::RowBuffer& RowBuf, int32_t WriteLocation) {
    trapped(kModuleName, "SSDBGrid1_UnboundWriteData",
            [&] { writeTableFlag(criteria.GroupTable, RowBuf, WriteLocation); });
}

void SalesStatistic::SSDBGrid2_UnboundWriteData(ui::RowBuffer& RowBuf, int32_t WriteLocation) {
    trapped(kModuleName, "SSDBGrid2_UnboundWriteData",
            [&] { writeTableFlag(criteria.ProdClsTable, RowBuf, WriteLocation); });
}

void SalesStatistic::SSDBGrid1_Change() {
    trapped(kModuleName, "SSDBGrid1_Change", [&] { criteria.GroupGridPending = true; });
}

void SalesStatistic::SSDBGrid2_Change() {
    trapped(kModuleName, "SSDBGrid2_Change", [&] { criteria.ProdClsGridPending = true; });
}

void SalesStatistic::SSDBGrid1_AfterUpdate(int16_t& RtnDispErrMsg) {
    trapped(kModuleName, "SSDBGrid1_AfterUpdate", [&] { criteria.GroupGridPending = false; });
}

void SalesStatistic::SSDBGrid2_AfterUpdate(int16_t& RtnDispErrMsg) {
    trapped(kModuleName, "SSDBGrid2_AfterUpdate", [&] { criteria.ProdClsGridPending = false; });
}

// ---------------------------------------------------------------------------------------------
// Criteria handlers

void SalesStatistic::optExport_Click(int16_t Index) {
    // Index 0 is the output by postal code, which offers no single customer; index 1 is the
    // detailed output per order, which does.
    trapped(kModuleName, "optExport_Click", [&] {
        if (Index == 0) {
            cmdSelectClient.setEnabled(false);
            txtClient.setEnabled(false);
            Label1[4].setEnabled(false);
        } else {
            cmdSelectClient.setEnabled(true);
            Label1[4].setEnabled(true);
            // The customer's text field becomes active only if a customer is already chosen;
            // SetAddrData enables it later otherwise.
            txtClient.setEnabled(criteria.SelClientAddrId != 0);
        }
        // Needed in both branches, because switching the output form can bring a customer chosen
        // earlier into force or suspend it.
        ClientEnabling();
    });
}

void SalesStatistic::chkGrpIndipendent_Click() {
    // Looks at the check box alone. The customer restriction need not be tested, because
    // ClientEnabling disables this check box while one is active.
    trapped(kModuleName, "chkGrpIndipendent_Click",
            [&] { SSDBGrid1.setEnabled(!chkGrpIndipendent.checked()); });
}

void SalesStatistic::chkSpecProdClsSums_Click() {
    // The opposite sense of chkGrpIndipendent: here a tick opens the grid, there it closes it.
    trapped(kModuleName, "chkSpecProdClsSums_Click",
            [&] { SSDBGrid2.setEnabled(chkSpecProdClsSums.checked()); });
}

void SalesStatistic::txtPLZ_KeyPress(int16_t Index, int16_t& KeyAscii) {
    // Every key is accepted as typed: postal codes of other countries hold letters.
}

// Handed to m_run as a callback by the constructor. For each class of the run it searches the
// loaded classes for the same code, compared as text, and copies the description. A class whose
// code is not found keeps the description it had.
void SalesStatistic::transferPClss() {
    trapped(kModuleName, "transferPClss", [&] {
        SelectionTable& run = criteria.SelProdClses;
        const SelectionTable& classes = criteria.ProdClsTable;
        // Table rows count from 1 to lastRow inclusive; an empty table has lastRow 0 and the loop
        // is skipped.
        for (int32_t i = 1; i <= run.lastRow(); ++i) {
            for (int32_t j = 1; j <= classes.lastRow(); ++j) {
                if (classes.cell(j, exporter::class_column::kCode) ==
                    run.cell(i, exporter::run_class_column::kCode)) {
                    run.setCell(i, exporter::run_class_column::kDescription,
                                classes.cell(j, exporter::class_column::kDescription));
                    // The first row with the code wins, should a code occur twice.
                    break;
                }
            }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Customer restriction

void SalesStatistic::cmdSelectClient_Click() {
    trapped(kModuleName, "cmdSelectClient_Click", [&] {
        if (!m_chooser) {
            throw objectMissing("AddrAuswahl");
        }
        AddressSelection selection;
        // 0 stands for "nothing chosen". If the dialog leaves it so, the test below fails and the
        // customer chosen before stays in force.
        selection.AddrSelAddrId = 0;
        selection.AddrSelContactFilter = 2;
        selection.AddrSelMode = 2;
        // The address dialog sets the default pointer again once it is active.
        toolkit().setMousePointer(ui::MousePointer::Hourglass);
        m_chooser->showModal(selection, *this);
        if (selection.AddrSelAddrId > 0) {
            // The id is stored first because SetAddrData takes it from criteria, not as an
            // argument.
            criteria.SelClientAddrId = selection.AddrSelAddrId;
            SetAddrData();
        }
    });
}

// Turns the id in criteria into the text shown for the customer. Runs after a choice in the
// address dialog and when a remembered customer is restored; every regular path ends by refreshing
// the dependent controls.
void SalesStatistic::SetAddrData() {
    trapped(kModuleName, "SetAddrData", [&] {
        if (criteria.SelClientAddrId == 0) {
            txtClient.setText("");
            txtClient.setEnabled(false);
            ClientEnabling();
            return;
        }
        // Only the first record is used. The id is a number turned into text, so the statement
        // needs no quoting.
        OpenRecordset rs(session::hostDatabase().OpenRecordset(
            "SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId=" +
            exporter::signedNumberText(criteria.SelClientAddrId) + " AND AnspContactID=1"));
        // An id without a matching record is dropped from criteria too, not just from the display;
        // otherwise an export would be restricted to a customer the dialog does not show.
        if (rs->IsEOF()) {
            criteria.SelClientAddrId = 0;
            txtClient.setText("");
            txtClient.setEnabled(false);
            ClientEnabling();
        } else {
            support::Services& s = session::supportServices();
            const std::string name = s.ValueToText(rs->Field("AnspName"));
            const std::string postalCode = s.ValueToText(rs->Field("AdrePLZ"));
            const std::string town = s.ValueToText(rs->Field("AdreOrt"));
            const std::string place = s.ValueToText(Value(postalCode + " " + town));
            // For example "Muster", "12345" and "Berlin" give "Muster, 12345 Berlin", provided
            // ValueToText returns these texts unchanged.
            txtClient.setText(name + ", " + place);
            txtClient.setEnabled(true);
            ClientEnabling();
        }
        rs.close();
    });
}

// An active customer restriction replaces the choice by postal code and group, so those controls
// are disabled while it lasts and enabled again afterwards. Call it after criteria or the output
// form have changed, since it reads both afresh.
void SalesStatistic::ClientEnabling() {
    trapped(kModuleName, "ClientEnabling", [&] {
        const bool E = !exporter::CustomerRestrictionActive(criteria, m_controls);
        Label1[1].setEnabled(E);
        txtPLZ[0].setEnabled(E);
        txtPLZ[1].setEnabled(E);
        // The group grid needs two conditions: no customer restriction and no tick in
        // chkGrpIndipendent. With no customer but a tick, the box stays editable and the grid is
        // disabled.
        SSDBGrid1.setEnabled(E && chkGrpIndipendent.value() == ui::kUnchecked);
        chkGrpIndipendent.setEnabled(E);
    });
}

void SalesStatistic::txtClient_MouseDown(int16_t Button, int16_t Shift, float X, float Y) {
    trapped(kModuleName, "txtClient_MouseDown", [&] {
        // The menu only makes sense while a customer can restrict the export: detailed output
        // chosen and a customer set. Any mouse button opens it.
        if (!optExport[1].value()) return;
        if (criteria.SelClientAddrId == 0) return;
        hostapi::PopupMenu& menu = session::hostDesktop().inPOPUPMenu1();
        // The menu belongs to the host desktop and not to this form, so entries from an earlier
        // use are removed first.
        menu.Clear();
        menu.Add("Einschränkung auf Adresse aufheben", "1");
        Value chosen{menu.Show()};
        // "1" is the key given to the single entry above; any other result leaves the restriction
        // in place.
        if (session::supportServices().ValueToDouble(chosen) == 1) {
            // Cleared before ClientEnabling, which would otherwise still find the restriction
            // active.
            criteria.SelClientAddrId = 0;
            txtClient.setText("");
            ClientEnabling();
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Remembered criteria

void SalesStatistic::ReadLastSettings() {
    // SetAddrData goes along as a callback, because the export layer knows the criteria and their
    // controls but not txtClient. The namespace must be written out: inside the class the bare
    // name finds this method itself.
    exporter::ReadLastSettings(criteria, m_controls, [this] { SetAddrData(); });
}

// Writes what ReadLastSettings reads back at the next load.
void SalesStatistic::StoreSettings() { exporter::StoreSettings(criteria, m_controls); }

}  // namespace velmora::dialogs
