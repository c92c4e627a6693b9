#pragma once
// The query builder: turns the export criteria into the three statements of one run over the
// sales view Q9000_SalesStatistic (the main list, the per-class amounts, the list of classes),
// the output form (1 grouped by postal code, 2 the same restricted to selected classes, 3 one
// line per order, 4 the same restricted), the sheet's description line and the file-name part.
//
// The statements are in the host's SQL dialect; ids go in as signed number texts, dates as the
// support library's date literals, postal codes as string literals with their quotes doubled.
// Group ids and class codes come from the selection tables and must be plain numbers there.

#include <cstdint>
#include <string>

#include "export/export_criteria.h"

namespace velmora::exporter {

// Fills the six outputs from the criteria, the controls and the session's CompanyID, using the
// host's date pattern and SqlDateLiteral for the period. Returns true when all outputs are
// complete. An unexpected failure is reported for procedure "GenerateSQL" and gives false; the
// outputs then hold what had been built up to the failure.
bool GenerateSQL(const ExportCriteria& criteria, const CriteriaControls& controls,
                 std::string& MainSql, std::string& ClassAmountSql, std::string& FileNamePart,
                 int16_t& OutputForm, std::string& Headline, std::string& ClassListSql);

// A text doubled at every single quote, for use inside a string literal of a statement.
std::string doubledQuotes(const std::string& text);

}  // namespace velmora::exporter
