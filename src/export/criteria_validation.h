#pragma once
// Criteria validation before an export: turns the two date controls into the period's day
// numbers, refuses a start after the end, and collects hints about open criteria (no period,
// an open postal-code range, no customer group, no product class) into one box that the user
// confirms with OK or cancels.

#include "export/export_criteria.h"

namespace velmora::exporter {

// Sets criteria.PeriodStart/PeriodEnd from Dates(0)/Dates(1) (also when it then refuses), then
// checks. True: go on with the export. False: refused with a message, or the hints were
// cancelled. An unexpected failure is reported for procedure "CheckInput" and gives false.
bool CheckInput(ExportCriteria& criteria, const CriteriaControls& controls);

}  // namespace velmora::exporter
