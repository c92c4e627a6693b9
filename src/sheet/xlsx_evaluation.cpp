#include "sheet/xlsx_evaluation.h"

#include <algorithm>
#include <cstdint>

#include "session/failure.h"

namespace velmora::sheet {

namespace {

constexpr double kLabelWidth = 34.0;   // characters
constexpr double kAmountWidth = 18.0;  // characters
constexpr lxw_col_t kChartColumn = 3;  // D: right of the tables, one column apart
// A chart is 480 x 288 pixels at scale 1; rows are 17 pixels (12.75 pt).
constexpr double kChartRows = 288.0 / 17.0;
constexpr double kChartBarsAtScale1 = 12.0;  // bars a chart of scale 1 shows readably
constexpr double kChartWidthScale = 1.5;     // 720 pixels: the tables and a chart fit A4 across
constexpr uint8_t kPaperA4 = 9;

[[noreturn]] void refused(const std::string& path, const char* step, lxw_error error) {
    throw Failure(FailureCategory::File, failure_number::kPermissionDenied,
                  "Die Datei \"" + path + "\" konnte nicht geschrieben werden (" + step +
                      "): " + lxw_strerror(error));
}

}  // namespace

lxw_worksheet* writeEvaluation(lxw_workbook* workbook, const Evaluation& evaluation,
                               const EvaluationFormats& formats, const std::string& path) {
    const char* name = evaluation.sheetName.c_str();
    if (lxw_error error = workbook_validate_sheet_name(workbook, name); error != LXW_NO_ERROR)
        refused(path, "Blattname der Auswertung", error);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name);
    if (sheet == nullptr) refused(path, "Auswertung", LXW_ERROR_MEMORY_MALLOC_FAILED);
    auto check = [&path](lxw_error error) {
        if (error != LXW_NO_ERROR) refused(path, "Auswertung", error);
    };
    // The writer's widths are pixel-rounded by the library as the list's are; these are plain.
    check(worksheet_set_column(sheet, 0, 0, kLabelWidth, nullptr));
    check(worksheet_set_column(sheet, 1, 1, kAmountWidth, nullptr));
    // Printed landscape on A4, one page wide, as the list.
    worksheet_set_paper(sheet, kPaperA4);
    worksheet_set_landscape(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);

    lxw_row_t row = 0;
    double nextChartRow = 0;  // the charts one below the other from the top, in view at once
    for (const EvaluationTable& table : evaluation.tables) {
        check(worksheet_write_string(sheet, row++, 0, table.title.c_str(), formats.title));
        const lxw_row_t captionRow = row;
        check(worksheet_write_string(sheet, row, 0, table.labelCaption.c_str(), formats.caption));
        check(
            worksheet_write_string(sheet, row++, 1, table.amountCaption.c_str(), formats.caption));
        const lxw_row_t firstRow = row;
        for (const auto& [label, amount] : table.rows) {
            check(worksheet_write_string(sheet, row, 0, label.c_str(), formats.label));
            check(worksheet_write_number(sheet, row++, 1, amount, formats.amount));
        }
        const lxw_row_t lastRow = row - 1;
        ++row;  // a blank row before the next table
        if (table.chart == ChartKind::None || table.rows.empty()) continue;

        const bool bars = table.chart == ChartKind::Bar;
        lxw_chart* chart = workbook_add_chart(workbook, bars ? LXW_CHART_BAR : LXW_CHART_COLUMN);
        if (chart == nullptr) refused(path, "Diagramm", LXW_ERROR_MEMORY_MALLOC_FAILED);
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        if (series == nullptr) refused(path, "Diagramm", LXW_ERROR_MEMORY_MALLOC_FAILED);
        chart_series_set_categories(series, name, firstRow, 0, lastRow, 0);
        chart_series_set_values(series, name, firstRow, 1, lastRow, 1);
        chart_series_set_name_range(series, name, captionRow, 1);
        chart_title_set_name(chart, table.title.c_str());
        // A bar chart's x axis is its horizontal one, the values'.
        lxw_chart_axis* labels = bars ? chart->y_axis : chart->x_axis;
        lxw_chart_axis* values = bars ? chart->x_axis : chart->y_axis;
        chart_axis_set_name(labels, table.labelCaption.c_str());
        chart_axis_set_name(values, table.amountCaption.c_str());
        chart_axis_set_num_format(values, formats.amountCode.c_str());
        // The labels at the low end of the amounts, so that a negative bar or column does not
        // run through its own label at the zero line.
        chart_axis_set_label_position(labels, LXW_CHART_AXIS_LABEL_POSITION_LOW);
        if (bars) {
            // The first row on top, as in the table, the amounts still along the bottom.
            chart_axis_set_reverse(labels);
            chart_axis_set_crossing_max(labels);
        }
        chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);

        const double count = static_cast<double>(table.rows.size());
        lxw_chart_options options{};
        options.x_scale = kChartWidthScale;
        options.y_scale = bars ? std::max(1.0, count / kChartBarsAtScale1) : 1.25;
        const double at = nextChartRow;
        check(worksheet_insert_chart_opt(sheet, static_cast<lxw_row_t>(at), kChartColumn, chart,
                                         &options));
        nextChartRow = at + kChartRows * options.y_scale + 2;
    }
    return sheet;
}

}  // namespace velmora::sheet
