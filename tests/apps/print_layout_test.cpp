// How `velmora export`'s lists print: the print settings of both formats as the independent
// readers take them in, and the pages LibreOffice prints from them.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "export/run/run_fixture.h"
#include "test_support/xls_readers.h"

namespace velmora::testing {
namespace {

// A JSON object a line, as print_layout.py prints them.
std::vector<JsonObject> jsonLines(const std::string& out) {
    std::vector<JsonObject> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const std::vector<JsonObject> one = objectsAfter("\"line\": [" + line + "]", "line");
        EXPECT_EQ(one.size(), 1u) << line;
        objects.insert(objects.end(), one.begin(), one.end());
    }
    return objects;
}

// The words of a printed page without a digit (the headline, the captions, the footer's words),
// less the currency symbol.
std::set<std::string> captionWords(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word != "€" && word.find_first_of("0123456789") == std::string::npos)
            words.insert(word);
    }
    return words;
}

class PrintLayout : public ::testing::Test {
protected:
    TempDir home;

    // Exports the demo company's list with `args` into a folder of its own; the workbook's path.
    fs::path exportList(const std::string& name, const std::string& args) {
        const fs::path dir = home.path() / name;
        const CommandResult r = runCommand("HOME=" + shellQuote(home.path().string()) +
                                           " LC_ALL=C.UTF-8 " + shellQuote(VELMORA_PROGRAM) +
                                           " export --db " + shellQuote(demoSqliteLocation()) +
                                           " --yes --dir " + shellQuote(dir.string()) + " " + args);
        EXPECT_EQ(r.status, 0) << args;
        std::string out = r.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    JsonObject settings(const fs::path& workbook) {
        const ReaderOutput read = printLayout(workbook);
        EXPECT_TRUE(read.ok()) << read.failure;
        const std::vector<JsonObject> lines = jsonLines(read.out);
        return lines.empty() ? JsonObject{} : lines[0];
    }

    // The print settings of the same list in both formats: landscape A4, the headline and
    // captions atop every page, the page-number footer, and one page wide (keyColumns 0) or at
    // full size with columns 1 .. keyColumns left of every page. gnumeric shows how the .xls
    // prints, xlrd its Print_Titles, openpyxl the .xlsx's settings.
    void expectPrintSettings(const fs::path& xls, const fs::path& xlsx, int keyColumns) {
        const std::string lastKey = std::to_string(keyColumns - 1);
        EXPECT_EQ(settings(xls).at("title_areas"),
                  (keyColumns > 0 ? "0:65535:0:" + lastKey + ";" : "") + "0:1:0:255");
        const JsonObject x = settings(xlsx);
        EXPECT_EQ(x.at("title_areas"),
                  (keyColumns > 0 ? "0:1048575:0:" + lastKey + ";" : "") + "0:1:0:16383");
        EXPECT_EQ(x.at("orientation"), "landscape");
        EXPECT_EQ(x.at("paper"), "9");
        EXPECT_EQ(x.at("fit_to_page"), keyColumns > 0 ? "false" : "true");
        if (keyColumns == 0) {
            EXPECT_EQ(x.at("fit_width"), "1");
            EXPECT_EQ(x.at("fit_height"), "0");
        }
        EXPECT_EQ(x.at("footer"), "&CSeite &P von &N");

        const ReaderOutput doc = gnumericDocument(xls, home.path() / "gnumeric");
        ASSERT_TRUE(doc.ok()) << doc.failure;
        for (const std::string& expected :
             {std::string("<gnm:orientation>landscape</gnm:orientation>"),
              std::string("<gnm:paper>iso_a4</gnm:paper>"),
              std::string(keyColumns > 0 ? "<gnm:Scale type=\"percentage\" percentage=\"100\"/>"
                                         : "<gnm:Scale type=\"size_fit\" cols=\"1\" rows=\"0\"/>"),
              std::string("<gnm:Footer Left=\"\" Middle=\"Seite &amp;[PAGE] von &amp;[PAGES]\" "
                          "Right=\"\"/>")}) {
            EXPECT_NE(doc.out.find(expected), std::string::npos) << xls << ": " << expected;
        }
    }

    // The pages LibreOffice prints of each workbook.
    std::vector<std::vector<JsonObject>> printedPages(const std::vector<fs::path>& workbooks) {
        const LibreOfficeOutput pdfs = libreOfficePdf(workbooks, home.path() / "libreoffice");
        EXPECT_TRUE(pdfs.ok()) << pdfs.failure;
        std::vector<std::vector<JsonObject>> result;
        for (const fs::path& pdf : pdfs.files) {
            const ReaderOutput read = printLayout(pdf, "Umsatz");
            EXPECT_TRUE(read.ok()) << read.failure;
            result.push_back(jsonLines(read.out));
        }
        return result;
    }
};

// The list by postal code of the demo company has 40 class columns: scaled to one page width its
// text would print at about 3 pt. It prints at full size across several pages instead, PLZ and
// "Umsatz Netto" left of every page, the headline and captions atop it, the pages numbered.
TEST_F(PrintLayout, AWideListPrintsAcrossPagesWithPlzAndNetAmountOnEveryPage) {
    const fs::path xls = exportList("xls", "--format xls");
    const fs::path xlsx = exportList("xlsx", "--format xlsx");

    expectPrintSettings(xls, xlsx, 2);

    const std::regex plz("[0-9]{5}");
    const auto printed = printedPages({xls, xlsx});
    ASSERT_EQ(printed.size(), 2u);
    for (const std::vector<JsonObject>& pages : printed) {
        ASSERT_GT(pages.size(), 1u);
        std::set<std::set<std::string>> captionSets;  // one per band of columns
        for (const JsonObject& page : pages) {
            const std::string& n = page.at("page");
            const std::set<std::string> captions = captionWords(page.at("text"));
            captionSets.insert(captions);
            EXPECT_GE(std::stod(page.at("median_height")), 8.0) << "page " << n;
            for (const char* word : {"Umsatzliste", "(gruppiert", "PLZ", "Umsatz", "Netto"})
                EXPECT_EQ(captions.count(word), 1u) << word << " on page " << n;
            EXPECT_NE(page.at("text").find("Seite " + n + " von " + page.at("pages")),
                      std::string::npos)
                << "page " << n;
            // Left of "Umsatz Netto" on every page: the caption PLZ and postal codes only.
            std::istringstream left(page.at("left"));
            std::string word;
            left >> word;
            EXPECT_EQ(word, "PLZ") << "page " << n;
            int codes = 0;
            for (; left >> word; ++codes) EXPECT_TRUE(std::regex_match(word, plz)) << word;
            EXPECT_GT(codes, 10) << "page " << n;
        }
        EXPECT_GE(captionSets.size(), 3u) << "bands of class columns side by side";
    }
}

// A list whose columns keep readable text on one landscape page width stays one page wide.
TEST_F(PrintLayout, ANarrowListStaysOnePageWide) {
    const fs::path xls = exportList("xls", "--format xls --classes 100,200");
    const fs::path xlsx = exportList("xlsx", "--format xlsx --classes 100,200");

    expectPrintSettings(xls, xlsx, 0);

    for (const std::vector<JsonObject>& pages : printedPages({xls, xlsx})) {
        ASSERT_FALSE(pages.empty());
        const std::set<std::string> first = captionWords(pages[0].at("text"));
        for (const char* word : {"PLZ", "Umsatz", "Netto"}) EXPECT_EQ(first.count(word), 1u);
        for (const JsonObject& page : pages) {
            // Every page shows all columns.
            EXPECT_EQ(captionWords(page.at("text")), first) << "page " << page.at("page");
            EXPECT_GE(std::stod(page.at("median_height")), 8.0);
            EXPECT_NE(page.at("text").find("Seite " + page.at("page") + " von " + page.at("pages")),
                      std::string::npos);
        }
    }
}

// Per order the key columns and "Umsatz Netto" are the four left of every page.
TEST_F(PrintLayout, AWidePerOrderListRepeatsItsFourKeyColumns) {
    expectPrintSettings(exportList("xls", "--form order --format xls"),
                        exportList("xlsx", "--form order --format xlsx"), 4);
}

}  // namespace
}  // namespace velmora::testing
