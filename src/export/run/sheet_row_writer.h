#pragma once
// Writes one line of the sales list into the export dialog's sheet: the first columns and the
// net amount from the main record set's current row, the amounts per product class from the
// class-amount record set, which is searched once per line (FindFirst) and walked forward
// while its rows belong to the line.
//
// Lines by postal code: A postal code (text), B net amount, C.. one column per class.
// Lines per order: A customer search term (text), B customer id and C order id (whole
// numbers), D net amount, E.. one column per class. A class row's code is matched with the run's
// classes as the text ValueToText gives for it: a numeric code by its number, a text code by its
// exact text. A class row whose code is none of them fails the line: it has no column (a column
// right of the last class would show its amount under no caption). Amounts are currency cells in
// the host's format (QBX_Translate1, read anew for every cell) holding Currency2_Round of the
// amount; a class without amount for the line shows 0.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/value.h"

namespace velmora::hostapi {
class Recordset;
}
namespace velmora::sheet {
class Sheet;
}

namespace velmora::exporter {

class SelectionTable;

class SheetRowWriter {
public:
    // Takes the class codes of the run (column 0 of rows 1..n of SelProdClses).
    SheetRowWriter(sheet::Sheet& fpSpread1, const SelectionTable& SelProdClses);

    // Writes the line for the main record set's current row into the sheet's selected row.
    // classAmounts may be null (the list has no class columns). A failure is reported for
    // "InsertLineInSpread"; the line keeps what was written before it.
    void InsertLineInSpread(hostapi::Recordset& mainRs, hostapi::Recordset* classAmounts,
                            int16_t OutputForm);

    int32_t classCount() const { return static_cast<int32_t>(m_codes.size()); }
    static bool perOrder(int16_t OutputForm) { return OutputForm >= 3; }
    // Column of the line's net amount: 2 by postal code, 4 per order.
    static int32_t amountColumn(int16_t OutputForm) { return perOrder(OutputForm) ? 4 : 2; }

private:
    void writeLine(hostapi::Recordset& mainRs, hostapi::Recordset* classAmounts,
                   int16_t OutputForm);
    void textCell(int32_t col);
    void numberCell(int32_t col);
    void currencyCell(int32_t col);
    // A class code of the list: its text, and the whole number that text is, if it is one.
    struct ClassCode {
        std::string text;
        std::optional<int64_t> whole;
        static ClassCode ofList(std::string text);
        bool operator==(const ClassCode& other) const;
    };
    // Whether a class row's code is `listed`; `text` is ValueToText(code) for a code that is
    // neither a whole number nor a text.
    static bool isCode(const ClassCode& listed, const Value& code, const std::string& text);
    // 1..n for a known class code (the first column of it); throws for any other.
    int32_t classIndex(const Value& code);

    sheet::Sheet& m_sheet;
    std::vector<ClassCode> m_codes;
    std::vector<bool> m_firstOfCode;  // no column before k has code k
    std::size_t m_nextGuess = 0;      // the column after the one found last
    std::string m_criteria;           // the search text, its buffer kept from line to line
};

}  // namespace velmora::exporter
