/*
 * Turns the rows of a finished list into small summary tables. evaluateList first picks up the
 * list's cell formats, then fills the tables in a fixed order: regions or, per order, customers
 * frame the product class table, regions coming before it and customers after it. All sums build
 * up unrounded from cells read through amountAt and are rounded in one last pass, which depends on
 * the amount format picked up at the start.
 */
#include "export/run/list_evaluation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora::exporter {
namespace {

// A missing cell or one that holds no number counts as 0, so it leaves a sum unchanged.
double amountAt(const sheet::Sheet& s, int32_t col, int32_t row) {
    const sheet::Cell* c = s.cell(col, row);
    return c != nullptr && c->kind == sheet::Cell::Kind::Number ? c->number : 0.0;
}

uint16_t formatAt(const sheet::Sheet& s, int32_t col, int32_t row) {
    const sheet::Cell* c = s.cell(col, row);
    return c != nullptr ? c->format : 0;
}

// The region of a postal code: its first two characters (a code of one character is its own).
std::string regionOf(const std::string& plz) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so an umlaut is
    // one character and is never cut in half. With "80331" the second '3' would be character
    // three, which ends the loop with "80".
    std::string region;
    int characters = 0;
    for (const char c : plz) {
        const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts && ++characters > 2) break;
        region += c;
    }
    return region;
}

}  // namespace

sheet::Evaluation evaluateList(const sheet::Sheet& s, int32_t captionRow, int32_t lastRow,
                               bool perOrder, int32_t keyColumns, int32_t lastColumn) {
    const int32_t first = captionRow + 1;
    const int32_t amountCol = keyColumns;  // "Umsatz Netto" ends the key columns
    sheet::Evaluation e;
    e.sheetName = kEvaluationSheetName;
    // With the captions in row 1 there is no title row above them, so the title takes the caption
    // format.
    e.titleFormat = formatAt(s, 1, captionRow > 1 ? 1 : captionRow);
    e.captionFormat = formatAt(s, 1, captionRow);
    e.labelFormat = formatAt(s, 1, first);
    e.amountFormat = formatAt(s, amountCol, first);

    if (!perOrder) {
        std::map<std::string, double> regions;
        double withoutPlz = 0;
        // Kept apart from the sum, so that lines without a postal code still get their row when
        // their amounts add up to 0.
        bool anyWithout = false;
        for (int32_t row = first; row <= lastRow; ++row) {
            const std::string plz = s.displayText(1, row);
            if (plz.find_first_not_of(' ') == std::string::npos) {
                withoutPlz += amountAt(s, amountCol, row);
                anyWithout = true;
            } else {
                // Leading spaces are cut first, so " 80331" and "80331" both count for region
                // "80".
                regions[regionOf(plz.substr(plz.find_first_not_of(' ')))] +=
                    amountAt(s, amountCol, row);
            }
        }
        sheet::EvaluationTable table{"Umsatz Netto nach PLZ-Region",
                                     "PLZ-Region",
                                     "Umsatz Netto",
                                     {},
                                     sheet::ChartKind::Column};
        // The map hands out the regions sorted by their text; the row without a postal code is
        // added afterwards and so stays last.
        for (const auto& [region, amount] : regions) table.rows.emplace_back(region, amount);
        if (anyWithout) table.rows.emplace_back("ohne PLZ", withoutPlz);
        e.tables.push_back(std::move(table));
    }

    sheet::EvaluationTable classes{"Umsatz Netto nach Produktklasse",
                                   "Produktklasse",
                                   "Umsatz Netto",
                                   {},
                                   sheet::ChartKind::Bar};
    for (int32_t col = keyColumns + 1; col <= lastColumn; ++col) {
        const std::string caption = s.displayText(col, captionRow);
        if (caption.empty()) continue;  // a class beyond the captions (none in a real list)
        double sum = 0;
        for (int32_t row = first; row <= lastRow; ++row) sum += amountAt(s, col, row);
        classes.rows.emplace_back(caption, sum);
    }
    if (!classes.rows.empty()) e.tables.push_back(std::move(classes));

    if (perOrder) {
        // Customers by id (column 2), named by their search text (column 1).
        std::map<std::string, std::pair<std::string, double>> customers;
        for (int32_t row = first; row <= lastRow; ++row) {
            // A new id starts with an empty label and amount 0. Keying by id keeps two customers
            // with the same search text apart.
            auto& [label, amount] = customers[s.displayText(2, row)];
            if (label.empty()) label = s.displayText(1, row) + " (" + s.displayText(2, row) + ")";
            amount += amountAt(s, amountCol, row);
        }
        std::vector<std::pair<std::string, double>> largest;
        for (const auto& [id, labelled] : customers) largest.push_back(labelled);
        // Equal amounts are ordered by label, which keeps the ranking the same from run to run.
        std::sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        // Only ever shortens: an unconditional resize would pad a short list with empty rows.
        if (largest.size() > static_cast<size_t>(kLargestCustomers))
            largest.resize(kLargestCustomers);
        e.tables.push_back({"Die 20 größten Kunden", "Kunde (Kunden-ID)", "Umsatz Netto",
                            std::move(largest), sheet::ChartKind::None});
    }
    // The sums of amounts rounded to the currency's decimals, rounded as they are.
    const double scale = std::pow(10.0, s.formats().at(e.amountFormat).currencyDecimals);
    for (sheet::EvaluationTable& table : e.tables) {
        // With two decimals the scale is 100: a sum of 12.300000001 becomes 1230 after rounding
        // and then 12.3.
        for (auto& row : table.rows) row.second = std::round(row.second * scale) / scale;
    }
    return e;
}

}  // namespace velmora::exporter
