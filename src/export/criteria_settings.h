#pragma once
// The remembered criteria: stored per user in the host's settings store (root current user,
// section "SalesStatistic") after a successful export and put back into the dialog when it
// opens. Fourteen keys share the section; "ExportDir" is written by the export run and read by
// the dialog's load, the other thirteen here:
//   "LowerDate", "UpperDate"  text  date control as "DDMMYYYY", "NONE" without a date
//   "LowerZIP", "UpperZIP"    text  postal-code boxes, as typed
//   "SelectedGroups"          text  group ids of the selected groups, joined by ","
//   "GrpIndipendent"          num   chkGrpIndipendent (0/1)
//   "ExportOption"            num   optExport(0): -1 selected, 0 not
//   "SelClient"               num   SelClientAddrId
//   "NoHeadline"              num   chkNoHeadline
//   "SpecProdClses"           num   chkSpecProdClsSums
//   "SelectedPClses"          text  class codes of the selected classes, joined by ","
//   "FileFormat"              text  the workbook format under "Ausgabe": "xlsx" or "xls"; a store
//                                   without the key (or with any other text) reads as "xls"
//   "Charts"                  num   chkCharts, "mit Auswertung (Diagramme)" (0/1); missing: 0
// Restoring sets the controls through their own handlers (a check box's Click runs, an option
// button's Click runs), as a change by the user would.

#include <functional>
#include <string>

#include "export/export_criteria.h"

namespace velmora::exporter {

inline constexpr const char* kSettingsSection = "SalesStatistic";
inline constexpr const char* kFileFormatXls = "xls";
inline constexpr const char* kFileFormatXlsx = "xlsx";

// Writes the thirteen criteria keys in their order. A failure is reported for procedure
// "StoreSettings"; the keys after the failing one are not written.
void StoreSettings(const ExportCriteria& criteria, const CriteriaControls& controls);

// Reads the thirteen keys in their order into the controls and the selection flags of both
// tables; a stored single customer is shown through `SetAddrData`. A failure is reported for
// procedure "ReadLastSettings"; the keys after the failing one are not restored.
void ReadLastSettings(ExportCriteria& criteria, const CriteriaControls& controls,
                      const std::function<void()>& SetAddrData);

// "DDMMYYYY" of a day number.
std::string settingsDateText(int32_t dayNumber);

}  // namespace velmora::exporter
