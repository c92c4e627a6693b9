/*
 * Keeps the dialog's criteria in the user's registry section between two sessions. StoreSettings
 * writes each criterion under its own key, and ReadLastSettings reads the same keys back into
 * controls and criteria. Selections are stored as comma-separated ids or codes and are found again
 * by searching the tables, which must therefore be loaded before reading. A key's name, its kind
 * (text or number) and its coding have to agree in both procedures.
 */
#include "export/criteria_settings.h"

#include <limits>
#include <string>
#include <vector>

#include "session/dates.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"
#include "session/value.h"

namespace velmora::exporter {
namespace {

using hostapi::kHkeyCurrentUser;
using hostapi::kValueNumber;
using hostapi::kValueText;

void storeText(const char* key, const std::string& text) {
    session::hostRegistry().SetKeyValue(kHkeyCurrentUser, kSettingsSection, key, Value(text),
                                        kValueText);
}

void storeNumber(const char* key, int64_t number) {
    session::hostRegistry().SetKeyValue(kHkeyCurrentUser, kSettingsSection, key, Value(number),
                                        kValueNumber);
}

// The empty text is the starting value handed to the registry call.
std::string readText(const char* key) {
    Value value{std::string()};
    session::hostRegistry().GetKeyValue(kHkeyCurrentUser, kSettingsSection, key, value, kValueText);
    return session::supportServices().ValueToText(value);
}

// The stored number converted to the receiving variable's range (16 or 32 bits); a value
// outside it is an overflow, as the conversion into a variable of that type is.
int64_t readNumber(const char* key, int64_t min, int64_t max) {
    Value value{0};
    session::hostRegistry().GetKeyValue(kHkeyCurrentUser, kSettingsSection, key, value,
                                        kValueNumber);
    const double number = session::supportServices().ValueToDouble(value);
    const int64_t whole = roundHalfEven(number);
    // The raw number is tested as well as the rounded one. For example 40000 is above 32767.5 and
    // fails for readShort, but passes for readLong.
    if (number < static_cast<double>(min) - 0.5 || number > static_cast<double>(max) + 0.5 ||
        whole < min || whole > max) {
        throw Failure(FailureCategory::Input, failure_number::kOverflow, "Überlauf");
    }
    return whole;
}

// The cast cannot lose anything, because readNumber has already refused values outside 16 bits.
int16_t readShort(const char* key) {
    return static_cast<int16_t>(
        readNumber(key, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

int32_t readLong(const char* key) {
    return static_cast<int32_t>(
        readNumber(key, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// "NONE" has four characters, so restoreDate passes over it and a date box without a date is left
// alone on reading.
std::string storedDate(const ui::DateBox& box) {
    return box.hasDate() ? settingsDateText(box.value()) : "NONE";
}

// A date control from its stored text: only a text of exactly 8 characters, read as day
// (1-2), month (3-4) and year (5-8); every other text leaves the control as it is.
void restoreDate(const std::string& text, ui::DateBox& box) {
    if (text.size() != 8) return;
    // Builds the number digit by digit: "2024" runs through 2, 20, 202 and 2024. Any other
    // character is a type mismatch, which ends the reading of the settings.
    auto part = [&](std::size_t from, std::size_t length) {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                throw Failure(FailureCategory::Input, failure_number::kTypeMismatch,
                              "Typen unverträglich: '" + text + "'");
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // "01022024" gives day 1, month 2, year 2024, the layout that settingsDateText writes.
    const int day = part(0, 2);
    const int month = part(2, 2);
    const int year = part(4, 4);
    box.setValue(dates::dateSerial(year, month, day));
}

// Ticked rows in table order, for example "12,7"; the text is empty if nothing is ticked. The
// values are not escaped, so they must not contain a comma themselves.
std::string selectedList(const SelectionTable& table, int32_t column) {
    std::string list;
    for (int32_t row = 1; row <= table.lastRow(); ++row) {
        if (!table.isSelected(row)) continue;
        if (!list.empty()) list += ",";
        list += table.cell(row, column);
    }
    return list;
}

// Marks, for every part of the list, the first row whose `column` as a number equals the
// part's leading numeric value; parts without such a row are skipped.
void markSelected(const std::string& list, SelectionTable& table, int32_t column) {
    // Ticks are only set here and never removed, so the table should come freshly loaded with its
    // flags cleared.
    if (!table.hasData() || list.empty()) return;
    std::size_t start = 0;
    // With "12,7" the first round takes "12" and moves start to 3; the second finds no further
    // comma, takes "7" and ends the loop.
    while (true) {
        const std::size_t comma = list.find(',', start);
        const std::string part =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Whole numbers compare exactly (ids and codes beyond 2^53 stay apart).
        const ExactNumber wanted = ExactNumber::ofText(part);
        for (int32_t row = 1; row <= table.lastRow(); ++row) {
            Value cell{table.cell(row, column)};
            (void)session::supportServices().ValueToDouble(
                cell);  // an entry that is no number fails here
            if (ExactNumber::ofText(table.cell(row, column)) == wanted) {
                table.setCell(row, 0, SelectionTable::kSelected);
                // Only the first matching row is ticked; the search then goes on with the next
                // part.
                break;
            }
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

}  // namespace

// Day number to eight digits: 1 February 2024 becomes "01022024". Changing the pattern would break
// restoreDate, which cuts the text at fixed places.
std::string settingsDateText(int32_t dayNumber) { return dates::formatDate(dayNumber, "ddmmyyyy"); }

void StoreSettings(const ExportCriteria& criteria, const CriteriaControls& controls) {
    // The keys of one export are one change of the store: never mixed with another process's.
    trapped(kModuleName, "StoreSettings", [&] {
        hostapi::changeTogether(session::hostRegistry(), [&] {
            storeText("LowerDate", storedDate(controls.Dates[0]));
            storeText("UpperDate", storedDate(controls.Dates[1]));
            storeText("LowerZIP",
                      session::supportServices().ValueToText(Value(controls.txtPLZ[0].text())));
            storeText("UpperZIP",
                      session::supportServices().ValueToText(Value(controls.txtPLZ[1].text())));
            storeText("SelectedGroups", selectedList(criteria.GroupTable, group_column::kGroupId));
            storeNumber("GrpIndipendent", controls.chkGrpIndipendent.value());
            // -1 stands for output by postal code, 0 for detailed output; ReadLastSettings tests
            // for exactly -1.
            storeNumber("ExportOption", controls.optExport[0].value() ? -1 : 0);
            storeNumber("SelClient", criteria.SelClientAddrId);
            storeNumber("NoHeadline", controls.chkNoHeadline.value());
            storeNumber("SpecProdClses", controls.chkSpecProdClsSums.value());
            storeText("SelectedPClses", selectedList(criteria.ProdClsTable, class_column::kCode));
            // Stored as a name and not as an option index.
            storeText("FileFormat",
                      controls.optFileFormat[1].value() ? kFileFormatXlsx : kFileFormatXls);
            storeNumber("Charts", controls.chkCharts.value());
        });
    });
}

// Restores step by step. A value that cannot be converted ends the procedure: the criteria before
// it are restored, those after it keep their state.
void ReadLastSettings(ExportCriteria& criteria, const CriteriaControls& controls,
                      const std::function<void()>& SetAddrData) {
    trapped(kModuleName, "ReadLastSettings", [&] {
        restoreDate(readText("LowerDate"), controls.Dates[0]);
        restoreDate(readText("UpperDate"), controls.Dates[1]);
        controls.txtPLZ[0].setText(readText("LowerZIP"));
        controls.txtPLZ[1].setText(readText("UpperZIP"));
        markSelected(readText("SelectedGroups"), criteria.GroupTable, group_column::kGroupId);
        controls.chkGrpIndipendent.setValue(readShort("GrpIndipendent"));
        // Any number other than -1 selects the detailed output.
        if (readShort("ExportOption") == -1) {
            controls.optExport[0].setValue(true);
        } else {
            controls.optExport[1].setValue(true);
        }
        // Read after the output form, so that ClientEnabling, reached through SetAddrData, already
        // sees the restored option. It comes after chkGrpIndipendent too, as that box helps decide
        // whether the group grid is enabled.
        criteria.SelClientAddrId = readLong("SelClient");
        if (criteria.SelClientAddrId != 0 && SetAddrData) SetAddrData();
        controls.chkNoHeadline.setValue(readShort("NoHeadline"));
        controls.chkSpecProdClsSums.setValue(readShort("SpecProdClses"));
        markSelected(readText("SelectedPClses"), criteria.ProdClsTable, class_column::kCode);
        // Every text other than kFileFormatXlsx, an empty one included, selects option 0.
        controls.optFileFormat[readText("FileFormat") == kFileFormatXlsx ? 1 : 0].setValue(true);
        controls.chkCharts.setValue(readShort("Charts"));
    });
}

}  // namespace velmora::exporter
