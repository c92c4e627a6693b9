#pragma once
// A sheet made from a fuzzer's input: a sequence of the operations the export performs on its
// sheet (texts, numbers, currency cells, fonts, blocks filled from tab-separated text, spans,
// sizes, the sheet name), and the value every cell must have in the saved workbook. The fuzz
// target saves such sheets; the round-trip test reads them back with an independent reader.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "fuzz_input.h"
#include "sheet/sheet.h"

namespace velmora::fuzz {

struct ExpectedCell {
    bool isText = false;
    std::string text;  // UTF-8
    double number = 0;
};

class SheetRecipe {
public:
    // What the input may produce: `readable` keeps to valid UTF-8 and finite numbers, so that
    // every value can be compared after a round trip.
    explicit SheetRecipe(bool readable) : m_readable(readable) {}

    // Applies the input's operations to a reset sheet. Operations the sheet refuses
    // (velmora::Failure) are part of the case and leave the expectations as they were.
    void build(FuzzInput& in, sheet::Sheet& sheet);

    // (col, row) -> value, for cells that hold one (a text "" is a blank and not listed).
    const std::map<std::pair<int32_t, int32_t>, ExpectedCell>& cells() const { return m_cells; }

private:
    std::string text(FuzzInput& in, size_t maxLength);
    double number(FuzzInput& in);
    void expectText(int32_t col, int32_t row, const std::string& value);

    bool m_readable;
    std::map<std::pair<int32_t, int32_t>, ExpectedCell> m_cells;
};

}  // namespace velmora::fuzz
