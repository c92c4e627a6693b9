#pragma once
// The export dialog "Export Umsatzdaten" as a form: its controls as members named as the
// dialog names them, its load, the two unbound selection grids (customer groups, product
// classes) backed by the criteria's selection tables, the handlers of the output-form options
// and the check boxes that switch the grids, and the restriction of an export to one customer.
//
// Grid bookmark b stands for table row b + 1. The grids read through
// SSDBGrid1_UnboundReadData/SSDBGrid2_UnboundReadData and write their check marks back through
// the write handlers; an edit not yet written back is flagged pending (GroupGridPending,
// ProdClsGridPending) between Change and AfterUpdate.
//
// Every handler traps its failures: they go to ErrorHandler with module "SalesStatistic" and
// the handler's own name, and the handler ends; what it did before stays done.

#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/address_chooser.h"
#include "export/export_criteria.h"
#include "export/run/export_run.h"
#include "ui/check_box.h"
#include "ui/command_button.h"
#include "ui/control.h"
#include "ui/control_array.h"
#include "ui/data_grid.h"
#include "ui/date_box.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/list_box.h"
#include "ui/option_button.h"
#include "ui/option_group.h"
#include "ui/tab_control.h"
#include "sheet/sheet.h"
#include "ui/text_box.h"

namespace velmora::dialogs {

// The criteria controls (optExport, chkGrpIndipendent, chkSpecProdClsSums, chkNoHeadline,
// txtPLZ, Dates, txtTargetDir, optFileFormat, chkCharts) are members through
// exporter::CriteriaControlSet.
class SalesStatistic : public ui::Form, public exporter::CriteriaControlSet {
public:
    // `chooser` is the address search dialog used by cmdSelectClient; it must outlive the form
    // (null: choosing a customer fails and is reported).
    SalesStatistic(ui::Toolkit& toolkit, AddressChooser* chooser = nullptr);
    ~SalesStatistic() override;

    // --- controls ---
    ui::TabControl SSTab1{3};
    ui::ControlArray<ui::Label, 6> Label1{"Label1"};
    ui::Label lblPeriod;  // the period of the two date boxes in words, as it will be exported
    ui::DataGrid SSDBGrid1;
    ui::Frame Frame1;
    ui::TextBox txtClient;
    ui::CommandButton cmdSelectClient;
    ui::CommandButton Command1;
    ui::Label lblFileFormat;
    ui::DataGrid SSDBGrid2;
    ui::ListBox List1;
    ui::ControlArray<ui::CommandButton, 2> cmdFunctions{"cmdFunctions"};
    ui::Control QBX_Gradient1;  // decoration of the right strip
    sheet::Sheet fpSpread1;     // the sheet of a run (invisible)

    // --- dialog variables ---
    exporter::ExportCriteria criteria;

    // The criteria controls as the export layer reads them.
    const exporter::CriteriaControls& criteriaControls() const { return m_controls; }

    // --- load ---
    void Form_Load();
    bool IsViewAvailable();

    // --- selection grids ---
    void SSDBGrid1_UnboundReadData(ui::RowBuffer& RowBuf, std::optional<int32_t> StartLocation,
                                   bool ReadPriorRows);
    void SSDBGrid2_UnboundReadData(ui::RowBuffer& RowBuf, std::optional<int32_t> StartLocation,
                                   bool ReadPriorRows);
    void SSDBGrid1_UnboundWriteData(ui::RowBuffer& RowBuf, int32_t WriteLocation);
    void SSDBGrid2_UnboundWriteData(ui::RowBuffer& RowBuf, int32_t WriteLocation);
    void SSDBGrid1_Change();
    void SSDBGrid2_Change();
    void SSDBGrid1_AfterUpdate(int16_t& RtnDispErrMsg);
    void SSDBGrid2_AfterUpdate(int16_t& RtnDispErrMsg);

    // --- criteria handlers ---
    void optExport_Click(int16_t Index);
    void chkGrpIndipendent_Click();
    void chkSpecProdClsSums_Click();
    void txtPLZ_KeyPress(int16_t Index, int16_t& KeyAscii);

    // Names the product classes of a run: column 1 of SelProdClses from ProdClsTable.
    void transferPClss();

    // --- customer restriction ---
    void cmdSelectClient_Click();
    void SetAddrData();
    void ClientEnabling();
    void txtClient_MouseDown(int16_t Button, int16_t Shift, float X, float Y);

    // --- remembered criteria ---
    void ReadLastSettings();
    void StoreSettings();

    // --- export run (sales_statistic_run.cpp; the work is done by exporter::ExportRun) ---
    void cmdFunctions_Click(int16_t Index);
    bool ExportData(std::string& FileName);
    std::string GetTarget();
    std::string SetNewTarget();
    void Command1_Click();
    bool generateExcelFile(const std::string& MainSql, const std::string& ClassAmountSql,
                           const std::string& TargetFile, int16_t OutputForm, const Value& Headline,
                           const std::string& TargetDir, const std::string& ClassListSql);
    void InsertLineInSpread(hostapi::Recordset& rsMain, hostapi::Recordset* rsClassAmounts,
                            int16_t OutputForm);
    void InitializeLst();
    void InfoLine(const std::string& Text, bool ReplaceLast);
    void InfoReady();
    // The run itself: progress list, sheet generation, outcome of the last export.
    exporter::ExportRun& exportRun() { return m_run; }

protected:
    void onLoad() override { Form_Load(); }

private:
    void setUpControls();
    void bindHandlers();
    void showPeriod();

    AddressChooser* m_chooser;
    exporter::CriteriaControls m_controls;
    exporter::ExportRun m_run;
};

}  // namespace velmora::dialogs
