/*
 * Holds the small rules that validation and statement building share, so that both judge the
 * criteria alike: when a single customer restricts the export, how an end date is extended, and
 * what counts as an empty postal code. It also groups the option buttons and hands out references
 * to the owned controls.
 */
#include "export/export_criteria.h"

#include <string>

#include "session/dates.h"

namespace velmora::exporter {

CriteriaControlSet::CriteriaControlSet() {
    m_exportOptions.add(optExport[0]);
    m_exportOptions.add(optExport[1]);
    m_formatOptions.add(optFileFormat[0]);
    m_formatOptions.add(optFileFormat[1]);
}

CriteriaControls CriteriaControlSet::controlsOf(ui::Form& form) {
    // The order must follow the fields of CriteriaControls. The result holds references only, so
    // this set and the form must outlive it.
    return CriteriaControls{form,   optExport, chkGrpIndipendent, chkSpecProdClsSums, chkNoHeadline,
                            txtPLZ, Dates,     txtTargetDir,      optFileFormat,      chkCharts};
}

bool CustomerRestrictionActive(const ExportCriteria& criteria, const CriteriaControls& controls) {
    return controls.optExport[1].value() && criteria.SelClientAddrId != 0;
}

namespace {
// 31.12.9999: a date literal or a date box holds no later day.
int32_t lastDay() { return dates::dayNumberFromCivil({9999, 12, 31}); }
}  // namespace

bool periodEndPassesLastDay(int32_t endControlValue) {
    return endControlValue > 0 && dates::addOneMonth(endControlValue) - 1 > lastDay();
}

int32_t periodEndFor(int32_t endControlValue) {
    if (endControlValue <= 0) return 0;
    // Clamped before the subtraction below, so 02.12.9999 gives 31.12.9999 instead of 01.01.10000.
    if (periodEndPassesLastDay(endControlValue)) return lastDay();
    return dates::addOneMonth(endControlValue) - 1;
}

std::string trimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string signedNumberText(int64_t number) {
    return number < 0 ? std::to_string(number) : " " + std::to_string(number);
}

}  // namespace velmora::exporter
