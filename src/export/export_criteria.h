#pragma once
// The export criteria: the state of the export dialog that decides what an export reads and how
// it lays the result out. One part lives in the dialog's variables (ExportCriteria: the
// selection tables behind the two grids, the grids' edit flags and cursors, the period as day
// numbers, the single customer, the product classes of the current run); the rest is read from
// the dialog's controls at the moment it is needed (CriteriaControls, references to the
// dialog's own controls, so that this layer reads them without knowing the dialog). The
// criteria controls themselves are declared once, in CriteriaControlSet, which the dialog
// derives from and the tests below the dialog hold.
//
// Day numbers count whole days from 30 December 1899 (1 January 2005 is 38353); 0 means no
// bound.

#include <cstdint>

#include "export/selection_table.h"
#include "ui/check_box.h"
#include "ui/control_array.h"
#include "ui/date_box.h"
#include "ui/form.h"
#include "ui/option_button.h"
#include "ui/option_group.h"
#include "ui/text_box.h"

namespace velmora::exporter {

// Module name of the export dialog's procedures in error reports.
inline constexpr const char* kModuleName = "SalesStatistic";

struct ExportCriteria {
    // Customer groups: flag, short name, long description, group name, group id.
    SelectionTable GroupTable{group_column::kCount};
    bool GroupGridPending = false;
    // Bookmark of the last group row: GroupTable.lastRow() - 1 (-1 without groups).
    int32_t GroupGridLastRow = -1;
    // Read cursor of the group grid's read handler.
    int32_t GroupGridReadRow = 0;

    // Product classes of the company: flag, description, class code.
    SelectionTable ProdClsTable{class_column::kCount};
    bool ProdClsGridPending = false;
    int32_t ProdClsGridLastRow = -1;
    int32_t ProdClsGridReadRow = 0;

    int32_t PeriodStart = 0;
    int32_t PeriodEnd = 0;

    // Product classes that get a column of their own in the current run: code, description.
    SelectionTable SelProdClses{run_class_column::kCount};

    // Address id of the single customer; 0 = none.
    int32_t SelClientAddrId = 0;
};

// The dialog's controls that hold criteria, and the dialog itself as the owner of messages.
struct CriteriaControls {
    ui::Form& form;
    ui::ControlArray<ui::OptionButton, 2>& optExport;
    ui::CheckBox& chkGrpIndipendent;
    ui::CheckBox& chkSpecProdClsSums;
    ui::CheckBox& chkNoHeadline;
    ui::ControlArray<ui::TextBox, 2>& txtPLZ;
    ui::ControlArray<ui::DateBox, 2>& Dates;
    ui::TextBox& txtTargetDir;
    ui::ControlArray<ui::OptionButton, 2>&
        optFileFormat;        // "Excel 97-2003 (.xls)", "Excel-Arbeitsmappe (.xlsx)"
    ui::CheckBox& chkCharts;  // "mit Auswertung (Diagramme)", enabled for .xlsx only
};

// The export dialog's criteria controls, owned: the dialog derives from this, so that they are
// its members under their own names, and so do the tests of this layer and of the export run.
// Each pair of option buttons forms one group; no button is selected yet.
struct CriteriaControlSet {
    CriteriaControlSet();
    CriteriaControlSet(const CriteriaControlSet&) = delete;
    CriteriaControlSet& operator=(const CriteriaControlSet&) = delete;

    // The references this layer reads, with `form` as the dialog that owns the message boxes.
    CriteriaControls controlsOf(ui::Form& form);

    ui::ControlArray<ui::OptionButton, 2> optExport{"optExport"};
    ui::CheckBox chkGrpIndipendent;
    ui::CheckBox chkSpecProdClsSums;
    ui::CheckBox chkNoHeadline;
    ui::ControlArray<ui::TextBox, 2> txtPLZ{"txtPLZ"};
    ui::ControlArray<ui::DateBox, 2> Dates{"Dates"};
    ui::TextBox txtTargetDir;
    ui::ControlArray<ui::OptionButton, 2> optFileFormat{"optFileFormat"};  // .xls, .xlsx
    ui::CheckBox chkCharts;

private:
    ui::OptionGroup m_exportOptions;
    ui::OptionGroup m_formatOptions;
};

// "Detailausgabe je Auftrag" is selected and a single customer is set: only then does the
// customer restrict an export.
bool CustomerRestrictionActive(const ExportCriteria& criteria, const CriteriaControls& controls);

// The last day of the period for the end date control's value: the day before the same
// calendar day one month later (1 March 2005 gives 31 March 2005, 31 January 2005 gives
// 27 February 2005); 0 (no date) stays 0. A period that would pass 31.12.9999 (an end date
// from 02.12.9999) ends on 31.12.9999, the last day a date can hold, so that a remembered or
// typed end date late in 9999 exports everything up to it instead of failing in the statement.
int32_t periodEndFor(int32_t endControlValue);

// Whether the end rule for this end date passes 31.12.9999 (and periodEndFor clamps it).
bool periodEndPassesLastDay(int32_t endControlValue);

// A postal-code box's text without leading and trailing blanks.
std::string trimBlanks(const std::string& text);

// A whole number as its digits preceded by one blank, or by the minus sign when negative
// (1 gives " 1", -5 gives "-5"): the form in which ids go into statements.
std::string signedNumberText(int64_t number);

}  // namespace velmora::exporter
