// Sheets made from fuzz inputs (the writer's seed corpus and pseudo-random inputs of a fixed
// seed), saved by the .xls writer and read back by xlrd: every text arrives byte for byte, every
// number bit for bit, nothing else is in the workbook; a sheet the writer refuses leaves no file.
// Also the fuzzer's findings on the writer, each as a case of its own.
#include <gtest/gtest.h>

#include <cfloat>
#include <random>

#include "reliability_host.h"
#include "session/failure.h"
#include "sheet/sheet.h"
#include "sheet_recipe.h"
#include "test_support/xls_readers.h"

namespace velmora::reliability {
namespace {

using testing::inspectCells;
using testing::readWithXlrd;

std::vector<std::string> inputs() {
    std::vector<std::string> all;
    for (const auto& entry :
         fs::directory_iterator(fs::path(VELMORA_SOURCE_DIR) / "fuzz/corpus/fuzz_xls_writer"))
        all.push_back(fileContent(entry.path()));
    std::mt19937 random(20261222);
    for (size_t size : {32, 64, 128, 256, 512, 1024, 2048, 4096}) {
        for (int i = 0; i < 5; ++i) {
            std::string bytes(size, '\0');
            for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
            all.push_back(bytes);
        }
    }
    return all;
}

TEST(XlsRoundTrip, FuzzedSheetsReadBackExactly) {
    TempDir dir("velmora-rel-xls");
    sheet::Sheet sheet;
    int compared = 0;
    const std::vector<std::string> all = inputs();
    for (size_t n = 0; n < all.size(); ++n) {
        SCOPED_TRACE("input " + std::to_string(n));
        fuzz::FuzzInput in(reinterpret_cast<const uint8_t*>(all[n].data()), all[n].size());
        fuzz::SheetRecipe recipe(true);
        recipe.build(in, sheet);
        const fs::path file = dir.path() / ("sheet" + std::to_string(n) + ".xls");
        try {
            sheet.saveAsExcel(file.string(), (dir.path() / "Log.txt").string());
        } catch (const Failure& f) {
            EXPECT_FALSE(fs::exists(file)) << "a refused sheet left a file: " << f.description();
            continue;
        }
        const auto result = readWithXlrd(file);
        ASSERT_TRUE(result.ok()) << result.failure;
        std::map<std::pair<int32_t, int32_t>, fuzz::ExpectedCell> expected = recipe.cells();
        for (const auto& cell : inspectCells(result.out)) {
            const int32_t col = std::stoi(cell.at("col")) + 1;
            const int32_t row = std::stoi(cell.at("row")) + 1;
            const std::string& type = cell.at("type");
            auto it = expected.find({col, row});
            if (type == "blank" || type == "empty") {
                EXPECT_TRUE(it == expected.end()) << "value lost at " << col << "/" << row;
                continue;
            }
            ASSERT_TRUE(it != expected.end())
                << "unexpected " << type << " at " << col << "/" << row;
            if (it->second.isText) {
                EXPECT_EQ(type, "text") << col << "/" << row;
                EXPECT_EQ(cell.at("value"), it->second.text) << col << "/" << row;
            } else {
                EXPECT_EQ(type, "number") << col << "/" << row;
                EXPECT_EQ(std::stod(cell.at("value")), it->second.number) << col << "/" << row;
            }
            expected.erase(it);
        }
        EXPECT_TRUE(expected.empty()) << expected.size() << " cells missing from the workbook";
        ++compared;
    }
    EXPECT_GT(compared, 20) << "too few sheets were written to say anything";
}

// Found by the fuzzer: an amount near the largest double with decimals overflowed the scaling and
// wrote past the display buffer. It is shown with all its digits and saved as the number it is.
TEST(XlsWriterFindings, AmountsNearTheLargestDoubleAreShownAndSaved) {
    TempDir dir("velmora-rel-xls");
    sheet::Sheet sheet;
    sheet.reset();
    const double values[] = {DBL_MAX, -DBL_MAX, 1e306, 9.1e15};
    for (int i = 0; i < 4; ++i) {
        sheet.selectCell(1, i + 1);
        sheet.setCellType(sheet::CellType::Currency);
        sheet.setCurrencyDecimals(4);
        sheet.setValue(values[i]);
    }
    const std::string shown = sheet.displayText(1, 1);
    EXPECT_EQ(shown.rfind("179.769.313.486.231.570", 0), 0u) << shown;
    EXPECT_NE(shown.find(",0000 €"), std::string::npos) << shown;
    EXPECT_EQ(sheet.displayText(1, 2).rfind("-179.769", 0), 0u);
    EXPECT_NE(sheet.displayText(1, 3).find(",0000 €"), std::string::npos);
    EXPECT_GT(sheet.widestTextWidth(1), 100.0);
    const fs::path file = dir.path() / "gross.xls";
    sheet.saveAsExcel(file.string(), (dir.path() / "Log.txt").string());
    const auto result = readWithXlrd(file);
    ASSERT_TRUE(result.ok()) << result.failure;
    const auto cells = inspectCells(result.out);
    ASSERT_EQ(cells.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::stod(cells[i].at("value")), values[i]);
}

// Found by the round trip: a long text of characters outside the basic plane was split between
// the two halves of a surrogate pair where the shared strings continue in the next record, and
// xlrd could not read the workbook. Texts of every offset against the record boundary.
TEST(XlsWriterFindings, CharactersOutsideTheBasicPlaneSurviveRecordBoundaries) {
    TempDir dir("velmora-rel-xls");
    sheet::Sheet sheet;
    sheet.reset();
    std::vector<std::string> texts;
    for (const char* prefix : {"", "a", "ab", "ä"}) {
        std::string text = prefix;
        for (int i = 0; i < 5000; ++i) text += "\U0001F600";
        texts.push_back(text + "Ende");
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        sheet.selectCell(1, static_cast<int32_t>(i) + 1);
        sheet.setValue(texts[i]);
    }
    const fs::path file = dir.path() / "zeichen.xls";
    sheet.saveAsExcel(file.string(), (dir.path() / "Log.txt").string());
    const auto result = readWithXlrd(file);
    ASSERT_TRUE(result.ok()) << result.failure;
    const auto cells = inspectCells(result.out);
    ASSERT_EQ(cells.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(cells[i].at("value") == texts[i]) << "text " << i;
}

}  // namespace
}  // namespace velmora::reliability
