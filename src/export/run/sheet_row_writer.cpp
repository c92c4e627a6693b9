#include "export/run/sheet_row_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "export/export_criteria.h"
#include "export/query_builder.h"
#include "export/selection_table.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"
#include "sheet/sheet.h"

namespace velmora::exporter {
namespace {

hostapi::Translate& translate() { return session::hostDesktop().QBX_Translate1(); }

// What ValueToText(v) == text says, without copying a text value.
bool textIs(support::Services& convert, const Value& v, const std::string& text) {
    return v.isText() ? v.text() == text : convert.ValueToText(v) == text;
}

[[noreturn]] [[gnu::noinline]] void notFinite(const Value& amount, double number) {
    std::string shown = amount.isText()      ? amount.text()
                        : std::isnan(number) ? "NaN"
                        : number > 0         ? "+Unendlich"
                                             : "-Unendlich";
    throw Failure(
        FailureCategory::Database, failure_number::kOverflow,
        "Der Betrag '" + shown +
            "' ist keine endliche Zahl und kann nicht in die Tabelle geschrieben werden.");
}

// An amount that is not finite (from the database, or after rounding) never reaches a cell.
double roundedAmount(Value amount) {
    const double number = session::supportServices().ValueToDouble(amount);
    if (!std::isfinite(number)) [[unlikely]]
        notFinite(amount, number);
    const double rounded = translate().Currency2_Round(number);
    if (!std::isfinite(rounded)) [[unlikely]]
        notFinite(amount, rounded);
    return rounded;
}

// An id of a field, whole numbers exactly.
ExactNumber exactNumberOf(support::Services& convert, Value value) {
    // Integers and texts avoid the detour through a double, which is exact for every whole number
    // only up to 2^53: 9007199254740993 would become 9007199254740992 and match the wrong code.
    if (value.kind() == Value::Kind::Integer) return ExactNumber(value.integer());
    if (value.isText()) return ExactNumber::ofText(value.text());
    return ExactNumber(convert.ValueToDouble(value));
}

// The whole number whose decimal text `text` is, written as a number's text is written
// ("120", "-7"; not "0120", "+7", "120.0" or "120X").
std::optional<int64_t> wholeNumberText(const std::string& text) {
    int64_t whole = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (std::to_string(whole) != text) return std::nullopt;
    return whole;
}

[[noreturn]] [[gnu::noinline]] void noColumn(const std::string& code) {
    throw Failure(FailureCategory::Database, failure_number::kDatabase,
                  "Für die Produktklasse '" + code +
                      "' gibt es keine Spalte (sie fehlt in der Liste der Produktklassen); ihr "
                      "Betrag kann nicht geschrieben werden.");
}

}  // namespace

SheetRowWriter::ClassCode SheetRowWriter::ClassCode::ofList(std::string text) {
    ClassCode code;
    code.whole = wholeNumberText(text);
    code.text = std::move(text);
    return code;
}

bool SheetRowWriter::ClassCode::operator==(const ClassCode& other) const {
    return text == other.text;
}

SheetRowWriter::SheetRowWriter(sheet::Sheet& fpSpread1, const SelectionTable& SelProdClses)
    : m_sheet(fpSpread1) {
    for (int32_t k = 1; k <= SelProdClses.lastRow(); ++k) {
        m_codes.push_back(ClassCode::ofList(SelProdClses.cell(k, run_class_column::kCode)));
    }
    for (std::size_t k = 0; k < m_codes.size(); ++k) {
        m_firstOfCode.push_back(
            std::find(m_codes.begin(), m_codes.begin() + static_cast<std::ptrdiff_t>(k),
                      m_codes[k]) == m_codes.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

bool SheetRowWriter::isCode(const ClassCode& listed, const Value& code, const std::string& text) {
    if (code.kind() == Value::Kind::Integer) return listed.whole == code.integer();
    if (code.isText()) return listed.text == code.text();
    return listed.text == text;
}

void SheetRowWriter::InsertLineInSpread(hostapi::Recordset& mainRs,
                                        hostapi::Recordset* classAmounts, int16_t OutputForm) {
    trapped(kModuleName, "InsertLineInSpread",
            [&] { writeLine(mainRs, classAmounts, OutputForm); });
}

// Like the two cell helpers below, selects the column first, since the settings after it and the
// caller's setValue apply to the selected cell.
void SheetRowWriter::textCell(int32_t col) {
    m_sheet.setCol(col);
    m_sheet.setFontName("Arial");
    m_sheet.setFontSize(10);
    m_sheet.setCellType(sheet::CellType::Text);
    m_sheet.setHAlign(sheet::HAlign::Right);
}

void SheetRowWriter::numberCell(int32_t col) {
    m_sheet.setCol(col);
    m_sheet.setFontName("Arial");
    m_sheet.setFontSize(10);
    m_sheet.setCellType(sheet::CellType::Number);
    m_sheet.setNumberDecimals(0);
    // The largest signed 32-bit integer, so that long customer and order numbers stay within the
    // cell's range.
    m_sheet.setNumberMax(2147483647.0);
}

void SheetRowWriter::currencyCell(int32_t col) {
    m_sheet.setCol(col);
    m_sheet.setFontName("Arial");
    m_sheet.setFontSize(10);
    m_sheet.setCellType(sheet::CellType::Currency);
    m_sheet.setCurrencyDecimals(translate().DigitDecimal2());
    m_sheet.setCurrencyDecimalChar(translate().Character_Decimal());
    m_sheet.setCurrencySymbol(translate().Character_Currency2());
    m_sheet.setCurrencyThousandsChar(translate().Character_Thousand());
    m_sheet.setCurrencyShowSymbol(true);
    m_sheet.setCurrencyShowSeparator(true);
}

int32_t SheetRowWriter::classIndex(const Value& code) {
    // The class rows of a line come in the order of the columns, some of them: the columns from
    // the one after the last found on are tried first, and a column whose code no column before
    // it has is the answer. A code is the one listed when its text is (ValueToText, as the list
    // was made): a number by its number, a text by its very text, so that "ABC" and "XYZ" are
    // two classes and "120X" is not 120.
    std::string text;
    if (code.kind() != Value::Kind::Integer && !code.isText())
        text = session::supportServices().ValueToText(code);
    const std::size_t n = m_codes.size();
    for (std::size_t k = m_nextGuess; k < n; ++k) {
        if (isCode(m_codes[k], code, text)) {
            if (!m_firstOfCode[k]) break;
            m_nextGuess = k + 1;
            return static_cast<int32_t>(k) + 1;
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (isCode(m_codes[k], code, text)) {
            m_nextGuess = k + 1;
            return static_cast<int32_t>(k) + 1;
        }
    }
    // A class the list does not have (it vanished between the statements, or its amounts make 0
    // over the list): there is no caption for it, and a column right of the last one would show
    // its amount as nobody's.
    noColumn(session::supportServices().ValueToText(code));
}

void SheetRowWriter::writeLine(hostapi::Recordset& mainRs, hostapi::Recordset* classAmounts,
                               int16_t OutputForm) {
    support::Services& convert = session::supportServices();
    const bool byOrder = perOrder(OutputForm);
    const int32_t amountCol = amountColumn(OutputForm);

    // 1. The line's key text.
    textCell(1);
    m_sheet.setValue(convert.ValueToText(mainRs(byOrder ? "AdreSearchField" : "AdrePLZ")));

    // 2. The line's first class row. The customer and order read for the criterion are the
    // ones written below (the row does not move in between).
    const Value mainPlz = mainRs("AdrePLZ");
    std::optional<Value> addrId, mainProcess;
    if (classAmounts) {
        std::string& criteria = m_criteria;
        if (!byOrder) {
            criteria = mainPlz.isNull()
                           ? std::string("AdrePlz IS NULL")
                           : "AdrePlz='" + doubledQuotes(convert.ValueToText(mainPlz)) + "'";
        } else if (mainPlz.isNull()) {
            mainProcess = mainRs("SuPrProcessId");
            criteria = "AdrePlz IS NULL AND SuPrProcessId=";
            criteria += convert.ValueToText(*mainProcess);
        } else {
            addrId = mainRs("SuPrAddrId");
            criteria = "SuPrAddrId=";
            criteria += convert.ValueToText(*addrId);
            mainProcess = mainRs("SuPrProcessId");
            criteria += " AND SuPrProcessId=";
            criteria += convert.ValueToText(*mainProcess);
        }
        classAmounts->FindFirst(criteria);
    }

    // 3. Customer and order.
    if (byOrder) {
        if (!addrId) addrId = mainRs("SuPrAddrId");
        numberCell(2);
        m_sheet.setValue(static_cast<double>(convert.ValueToLong(*addrId)));
        if (!mainProcess) mainProcess = mainRs("SuPrProcessId");
        numberCell(3);
        m_sheet.setValue(static_cast<double>(convert.ValueToLong(*mainProcess)));
    }

    // 4. Net amount of the line.
    currencyCell(amountCol);
    m_sheet.setValue(roundedAmount(mainRs("SumAmount")));

    if (!classAmounts) return;

    // 6. Every class column starts at 0.
    for (int32_t k = 1; k <= classCount(); ++k) {
        currencyCell(amountCol + k);
        m_sheet.setValue(0.0);
    }

    // 7. The class rows of this line follow each other from the found row on.
    const std::string mainPlzText = mainPlz.isNull() ? std::string() : convert.ValueToText(mainPlz);
    const ExactNumber mainProcessNumber =
        byOrder ? exactNumberOf(convert, *mainProcess) : ExactNumber();
    while (!classAmounts->IsEOF()) {
        const Value classPlz = classAmounts->Field("AdrePLZ");
        if (mainPlz.isNull()) {
            if (!classPlz.isNull()) break;
        } else if (classPlz.isNull() || !textIs(convert, classPlz, mainPlzText)) {
            break;
        }
        if (byOrder) {
            Value classProcess = classAmounts->Field("SuPrProcessId");
            if (!(exactNumberOf(convert, classProcess) == mainProcessNumber)) break;
        }
        const int32_t k = classIndex(classAmounts->Field("PrAmProductClass"));
        m_sheet.setCol(amountCol + k);
        m_sheet.setValue(roundedAmount(classAmounts->Field("SumAmount")));
        classAmounts->MoveNext();
    }
}

}  // namespace velmora::exporter
