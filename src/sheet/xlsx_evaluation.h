#pragma once
// The evaluation's worksheet of an .xlsx (see evaluation.h), written through libxlsxwriter by
// the .xlsx writer after the list's worksheet.

#include <string>

#include <xlsxwriter.h>

#include "sheet/evaluation.h"

namespace velmora::sheet {

// The libxlsxwriter formats of the evaluation's cells and the number format code of its
// amounts, for the charts' value axes.
struct EvaluationFormats {
    lxw_format* title = nullptr;
    lxw_format* caption = nullptr;
    lxw_format* label = nullptr;
    lxw_format* amount = nullptr;
    std::string amountCode;
};

// Adds the worksheet `evaluation.sheetName` with the tables one below the other (title,
// captions, rows, a blank row), labels in column A and amounts in column B, and each table's
// chart right of the tables (the charts one below the other from the top), drawn from the
// table's cells. Returns the worksheet; throws
// velmora::Failure naming `path` when the library refuses a step.
lxw_worksheet* writeEvaluation(lxw_workbook* workbook, const Evaluation& evaluation,
                               const EvaluationFormats& formats, const std::string& path);

}  // namespace velmora::sheet
