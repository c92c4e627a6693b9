#pragma once
// An evaluation of a list, as an .xlsx workbook carries it on a worksheet after the list's:
// tables of labelled amounts (totals per region, per product class, the largest customers),
// each optionally drawn as a chart by the workbook itself from the table's cells. The sheet
// keeps it beside its cells (Sheet::setEvaluation); the .xls has no place for it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::sheet {

enum class ChartKind : uint8_t {
    None,
    Column,  // vertical columns, the labels along the bottom
    Bar,     // horizontal bars, the labels down the left
};

struct EvaluationTable {
    std::string title = {};          // above the table, and the chart's title
    std::string labelCaption = {};   // caption of the labels' column, and the chart's label axis
    std::string amountCaption = {};  // caption of the amounts' column, and the chart's value axis
    std::vector<std::pair<std::string, double>> rows = {};  // label, amount
    ChartKind chart = ChartKind::None;
    bool operator==(const EvaluationTable&) const = default;
};

struct Evaluation {
    std::string sheetName = {};  // empty: no evaluation
    std::vector<EvaluationTable> tables = {};
    // Formats of the sheet's format table: the titles, the captions, the labels and the amounts
    // (the list's currency format, used by the charts' value axes too).
    uint16_t titleFormat = 0;
    uint16_t captionFormat = 0;
    uint16_t labelFormat = 0;
    uint16_t amountFormat = 0;
    bool operator==(const Evaluation&) const = default;
};

}  // namespace velmora::sheet
