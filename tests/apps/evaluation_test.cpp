// `velmora export --charts`: the .xlsx's worksheet "Auswertung" as openpyxl reads it, its sums
// against the list's own cells, and its two charts with the ranges they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include "export/run/run_fixture.h"
#include "test_support/xls_readers.h"

namespace velmora::testing {
namespace {

using Rows = std::vector<std::pair<std::string, double>>;

// What the dump script printed about one workbook, sorted by record kind; read() fills it and the
// tests compare it.
struct Dump {
    std::vector<JsonObject> lines, amounts, charts;
    std::map<std::string, std::string> parts;  // package entry -> CRC
    std::string sheets, captions;
};

// An empty field between two separators is kept, one after the last separator is dropped: "a;;b"
// gives three parts, "a;" gives one, and an empty text none.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ';');) parts.push_back(part);
    return parts;
}

class Evaluation : public ::testing::Test {
protected:
    TempDir home;

    // The run's standard output (the workbook's path), with its standard error after it when
    // `errors`.
    CommandResult exportList(const std::string& args, bool errors = true) {
        // HOME points into the test's own folder, and --yes confirms the hints that would
        // otherwise stop the run.
        return runCommand("HOME=" + shellQuote(home.path().string()) + " LC_ALL=C.UTF-8 " +
                          shellQuote(VELMORA_PROGRAM) + " export --db " +
                          shellQuote(demoSqliteLocation()) + " --yes --dir " +
                          shellQuote((home.path() / "out").string()) + " " + args +
                          (errors ? " 2>&1" : " 2>/dev/null"));
    }

    Dump read(const std::string& args) {
        // Standard error is dropped here, since r.out must hold nothing but the workbook's path.
        const CommandResult r = exportList(args, false);
        // EXPECT and not ASSERT: ASSERT_* returns without a value, which a function returning a
        // Dump does not allow.
        EXPECT_EQ(r.status, 0) << args;
        // The path's final line break has to go before quoting, or it would become part of the
        // file name.
        std::string file = r.out;
        while (!file.empty() && file.back() == '\n') file.pop_back();
        const CommandResult dumped =
            runCommand(shellQuote(VELMORA_XLRD_PYTHON) + " " + shellQuote(VELMORA_EVALUATION_DUMP) +
                       " " + shellQuote(file));
        EXPECT_EQ(dumped.status, 0) << file;
        Dump d;
        std::istringstream in(dumped.out);
        for (std::string line; std::getline(in, line);) {
            // Each output line is one JSON object; it is wrapped as the only element of an array
            // "x" for objectsAfter. Lines that do not yield exactly one object are skipped.
            const std::vector<JsonObject> one = objectsAfter("\"x\": [" + line + "]", "x");
            if (one.size() != 1) continue;
            const JsonObject& o = one[0];
            const std::string& kind = o.at("kind");
            if (kind == "sheets") d.sheets = o.at("names");
            if (kind == "captions") d.captions = o.at("texts");
            if (kind == "line") d.lines.push_back(o);
            if (kind == "amount") d.amounts.push_back(o);
            if (kind == "chart") d.charts.push_back(o);
            if (kind == "part") d.parts[o.at("name")] = o.at("crc");
        }
        return d;
    }

    // The class columns' sums of the list, in caption order.
    static Rows classSums(const Dump& d, size_t keyColumns) {
        const std::vector<std::string> captions = split(d.captions);
        Rows sums;
        // Captions before keyColumns are not amounts; each later one starts a sum at 0, so with 2
        // key columns captions[2] belongs to the first class amount.
        for (size_t k = keyColumns; k < captions.size(); ++k) sums.emplace_back(captions[k], 0.0);
        for (const JsonObject& line : d.lines) {
            const std::vector<std::string> amounts = split(line.at("classes"));
            // Both bounds are checked, so a line with fewer or more amounts than there are class
            // captions does not reach past either vector.
            for (size_t k = 0; k < amounts.size() && k < sums.size(); ++k)
                sums[k].second += std::stod(amounts[k]);
        }
        return sums;
    }

    // The evaluation's amounts from its `from`th on against `expected`, in order, to the cent.
    static void expectAmounts(const Dump& d, size_t from, const Rows& expected) {
        // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
        // goes on.
        ASSERT_GE(d.amounts.size(), from + expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const JsonObject& got = d.amounts[from + i];
            EXPECT_EQ(got.at("label"), expected[i].first) << i;
            // Half a cent of tolerance: the expected sums add doubles line by line, so their last
            // digits may differ from the evaluation's.
            EXPECT_NEAR(std::stod(got.at("amount")), expected[i].second, 0.005) << got.at("label");
            EXPECT_EQ(got.at("format"), "#,##0.00 \"€\"") << got.at("label");
        }
    }

    // A chart drawn from the rows first .. last (1-based) of "Auswertung".
    static void expectChart(const JsonObject& chart, const std::string& type,
                            const std::string& title, const std::string& labelAxis, int first,
                            int last) {
        EXPECT_EQ(chart.at("type"), type);
        EXPECT_EQ(chart.at("title"), title);
        EXPECT_EQ(chart.at("values"),
                  "Auswertung!$B$" + std::to_string(first) + ":$B$" + std::to_string(last));
        EXPECT_EQ(chart.at("categories"),
                  "Auswertung!$A$" + std::to_string(first) + ":$A$" + std::to_string(last));
        EXPECT_EQ(chart.at("label_axis"), labelAxis);
        EXPECT_EQ(chart.at("value_axis"), "Umsatz Netto");
        EXPECT_EQ(chart.at("value_format"), "#,##0.00 \"€\"");
        // Beside the chart, not on the zero line, where negative amounts' bars would cross them.
        EXPECT_EQ(chart.at("label_position"), "low");
    }
};

TEST_F(Evaluation, ByPostalCodeRegionsAndClassesWithAColumnAndABarChart) {
    const Dump d = read("--charts");
    EXPECT_EQ(d.sheets, "Tabelle1;Auswertung");
    ASSERT_GT(d.lines.size(), 100u);

    std::map<std::string, double> byRegion;
    double withoutPlz = 0;
    bool anyWithout = false;
    for (const JsonObject& line : d.lines) {
        const std::string& plz = line.at("key");
        if (plz.empty()) {
            withoutPlz += std::stod(line.at("amount"));
            anyWithout = true;
        } else {
            // The first two characters form the region, so 10115 and 10999 both add to "10".
            byRegion[plz.substr(0, 2)] += std::stod(line.at("amount"));
        }
    }
    ASSERT_TRUE(anyWithout) << "the demo company has customers without a postal code";
    // The map hands over the regions in ascending text order, the order the sheet must have; the
    // sum without a postal code is appended after them.
    Rows regions(byRegion.begin(), byRegion.end());
    regions.emplace_back("ohne PLZ", withoutPlz);
    expectAmounts(d, 0, regions);
    const Rows classes = classSums(d, 2);
    // Equality rules out further rows, which expectAmounts, checking only a minimum, would let
    // pass.
    ASSERT_EQ(d.amounts.size(), regions.size() + classes.size());
    expectAmounts(d, regions.size(), classes);

    // Title and captions above each table, a blank row between them.
    ASSERT_EQ(d.charts.size(), 2u);
    // Row 1 is the title and row 2 the captions, so 10 regions fill rows 3 to 12. After blank row
    // 13, title 14 and captions 15 the classes start in row 16 = 12 + 4, and 5 of them end in row
    // 20 = 12 + 3 + 5.
    const int lastRegion = 2 + static_cast<int>(regions.size());
    expectChart(d.charts[0], "col", "Umsatz Netto nach PLZ-Region", "PLZ-Region", 3, lastRegion);
    expectChart(d.charts[1], "bar", "Umsatz Netto nach Produktklasse", "Produktklasse",
                lastRegion + 4, lastRegion + 3 + static_cast<int>(classes.size()));
}

TEST_F(Evaluation, PerOrderClassesAndTheTwentyLargestCustomers) {
    const Dump d = read("--charts --form order");
    EXPECT_EQ(d.sheets, "Tabelle1;Auswertung");
    // This form has four key columns before the classes, against two by postal code.
    const Rows classes = classSums(d, 4);
    expectAmounts(d, 0, classes);

    std::map<std::string, std::pair<std::string, double>> byCustomer;
    for (const JsonObject& line : d.lines) {
        // Grouped by id, not by name, so customers of the same name stay apart; the label is
        // written anew with each line and the last one stays.
        auto& [label, amount] = byCustomer[line.at("id")];
        label = line.at("key") + " (" + line.at("id") + ")";
        amount += std::stod(line.at("amount"));
    }
    Rows largest;
    for (const auto& [id, labelled] : byCustomer) largest.push_back(labelled);
    // Largest amount first; equal amounts fall back to the label, so that the expected order is
    // fixed.
    std::sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // More than 20 customers are needed for the cut to be tested; it also means that resize drops
    // entries and adds no empty ones.
    ASSERT_GT(largest.size(), 20u);
    largest.resize(20);
    ASSERT_EQ(d.amounts.size(), classes.size() + 20);
    expectAmounts(d, classes.size(), largest);

    ASSERT_EQ(d.charts.size(), 1u);
    expectChart(d.charts[0], "bar", "Umsatz Netto nach Produktklasse", "Produktklasse", 3,
                2 + static_cast<int>(classes.size()));
}

// The list's worksheet and styles are the same bytes with and without the evaluation.
TEST_F(Evaluation, WithoutTheOptionOneWorksheetAndWithXlsARefusal) {
    // Both runs write to the same folder, so --if-exists new lets the second one keep the first
    // one's workbook and take another name.
    const Dump plain = read("--format xlsx --if-exists new");
    EXPECT_EQ(plain.sheets, "Tabelle1");
    EXPECT_EQ(plain.parts.count("xl/worksheets/sheet2.xml"), 0u);
    const Dump charts = read("--charts --if-exists new");
    // The parts map holds checksums, so equal entries stand for equal content. A part missing from
    // both packages compares as equal, one missing from just one of them fails.
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/sharedStrings.xml"})
        EXPECT_EQ(plain.parts.count(part) ? plain.parts.at(part) : "",
                  charts.parts.count(part) ? charts.parts.at(part) : "")
            << part;
    EXPECT_EQ(charts.parts.count("xl/charts/chart2.xml"), 1u);
    // The refusal is found in out because exportList merges standard error into it by default.
    const CommandResult refused = exportList("--charts --format xls");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.out.find("--charts gilt nur für die Excel-Arbeitsmappe (--format xlsx)."),
              std::string::npos)
        << refused.out;
}

}  // namespace
}  // namespace velmora::testing
