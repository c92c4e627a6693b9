#pragma once
// Criteria validation before an export: turns the two date controls into the period's day
// numbers, refuses a start after the end, and collects hints about open criteria (no period,
// an open postal-code range, no customer group, no product class) into one box that the user
// confirms with OK or cancels.

#include <string>

#include "export/export_criteria.h"
#include "export/export_outcome.h"

namespace velmora::exporter {

// Sets criteria.PeriodStart/PeriodEnd from Dates(0)/Dates(1) (also when it then refuses), then
// checks. True: go on with the export. False: refused with a message, or the hints were
// cancelled. An unexpected failure is reported for procedure "CheckInput" and gives false.
// A date box that holds a text which is no date refuses the export with its own message, before
// the period checks, and gets the focus back. On false, `outcome` (when given) says why:
// InputRefused, HintsRefused or Failed.
bool CheckInput(ExportCriteria& criteria, const CriteriaControls& controls,
                ExportOutcome* outcome = nullptr);

// The period an export of the two date boxes covers, in words, with the end date's rule applied
// (an end of 01.12.2005 exports up to 31.12.2005): "Zeitraum: 01.12.2005 bis 31.12.2005", "...
// ab 01.12.2005", "... bis 31.12.2005", "Zeitraum: alle Umsätze"; a start after the end and a
// text that is no date are named as what stops the export. A text still being typed counts as
// entered: "Zeitraum: Datum unvollständig" while it is no date yet.
std::string periodInWords(const ui::DateBox& start, const ui::DateBox& end);

}  // namespace velmora::exporter
