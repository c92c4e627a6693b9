#pragma once
// The evaluation of a finished sales list for the .xlsx's worksheet "Auswertung"
// (sheet/evaluation.h), summed from the list's own cells: by postal code, the net amount per
// region (the first two characters of the PLZ; lines without one as "ohne PLZ") and per product
// class; per order, per product class and the 20 customers with the largest net amount.

#include <cstdint>

#include "sheet/sheet.h"

namespace velmora::exporter {

inline constexpr const char* kEvaluationSheetName = "Auswertung";
inline constexpr int kLargestCustomers = 20;

// `captionRow`: the row of the captions, the lines below it down to `lastRow`; the class columns
// follow the `keyColumns` (PLZ and "Umsatz Netto", or the three order columns and "Umsatz
// Netto") up to `lastColumn`. The list's formats are taken from its first line and captions.
sheet::Evaluation evaluateList(const sheet::Sheet& s, int32_t captionRow, int32_t lastRow,
                               bool perOrder, int32_t keyColumns, int32_t lastColumn);

}  // namespace velmora::exporter
