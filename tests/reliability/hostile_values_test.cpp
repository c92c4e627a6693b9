// Hostile values in the company's data and in the criteria, through whole exports on a copy of
// the demo company: postal codes with quotes, wildcards, brackets, semicolons and line breaks
// (in the data and typed as the postal-code range); customer-group short names that look like
// paths, hold control characters or run to 300 characters; product-class captions beyond
// Latin-1; a remembered customer that no longer exists. A value stays a value: each statement
// finds what a bound parameter finds, texts arrive in the workbook byte for byte, and the
// workbook stays inside the export directory.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "dialogs/addr/addr_auswahl.h"
#include "export/query_builder.h"
#include "host/db/dialect_translator.h"
#include "host/db/open_database.h"
#include "host/demo/demo_company.h"
#include "test_support/pg_test_server.h"
#include "reliability_host.h"
#include "session/session.h"
#include "sheet/utf.h"
#include "sql_skeleton.h"
#include "test_support/xls_readers.h"

namespace velmora::reliability {
namespace {

using testing::inspectCells;
using testing::JsonObject;

// A copy of the demo company that the test may change, on SQLite or PostgreSQL, with
// parameter-bound statements ("?" for each parameter).
class DemoCopy {
public:
    // Compares the engine name literally: "PostgreSQL" gets a newly generated database, and
    // another name gets a copy of the demo SQLite file at `file`. On PostgreSQL `file` is not
    // used.
    DemoCopy(const std::string& engine, const fs::path& file) : m_pg(engine == "PostgreSQL") {
        if (m_pg) {
            // Numbers the databases across all objects of the process, so that each test gets a
            // name of its own: reliability_hostile_0, then reliability_hostile_1.
            static int copies = 0;
            m_location = testing::PgTestServer::instance().createDatabase("reliability_hostile_" +
                                                                          std::to_string(copies++));
            host::demo::generate(m_location, 2000, 5);
            m_conn = PQconnectdb(m_location.c_str());
        } else {
            // The demo file is shared with other tests, so the updates must go to a copy. Opening
            // it without SQLITE_OPEN_CREATE means a missing copy is an error and not a new, empty
            // database.
            fs::copy_file(demoSqliteFile(), file, fs::copy_options::overwrite_existing);
            m_location = "sqlite:" + file.string();
            sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        }
    }
    ~DemoCopy() {
        // Closing a null handle does nothing in SQLite, so a PostgreSQL copy needs no check here.
        sqlite3_close(m_db);
        if (m_conn) PQfinish(m_conn);
    }
    const std::string& location() const { return m_location; }

    // Runs `sql` with the texts and numbers bound in order; the rows as texts.
    std::vector<std::vector<std::string>> rows(const std::string& sql,
                                               const std::vector<Value>& params = {}) {
        return m_pg ? pgRows(sql, params) : sqliteRows(sql, params);
    }

private:
    // Prepares, binds, steps and finalizes one statement. An UPDATE takes the same way: its first
    // step gives SQLITE_DONE, and the result has no rows. Errors are recorded as non-fatal test
    // failures, and the caller then gets the rows read so far, possibly none.
    std::vector<std::vector<std::string>> sqliteRows(const std::string& sql,
                                                     const std::vector<Value>& params) {
        sqlite3_stmt* st = nullptr;
        std::vector<std::vector<std::string>> out;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql;
            return out;
        }
        for (size_t i = 0; i < params.size(); ++i) {
            // SQLite counts parameters from 1, the vector from 0.
            const int n = static_cast<int>(i) + 1;
            if (params[i].isText()) {
                // The length is passed in bytes, so the text is not cut at a NUL, and
                // SQLITE_TRANSIENT has SQLite copy the bytes before the call returns.
                sqlite3_bind_text(st, n, params[i].text().data(),
                                  static_cast<int>(params[i].text().size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(st, n, params[i].toInteger());
            }
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // The text is fetched before its length: sqlite3_column_text may convert a number
                // to text, and sqlite3_column_bytes then counts the bytes of that text. A NULL
                // gives a null pointer and becomes "<null>", which keeps it apart from an empty
                // text.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row.emplace_back(
                    t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(st, c)))
                      : "<null>");
            }
            out.push_back(std::move(row));
        }
        // The loop ends at the first result that is not a row; anything but SQLITE_DONE there is
        // an error in the middle of the run.
        if (rc != SQLITE_DONE) ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql;
        sqlite3_finalize(st);
        return out;
    }

    // The PostgreSQL counterpart of sqliteRows, with the same "<null>" for NULL and the same
    // non-fatal failures, so that the tests can compare results without knowing the engine.
    std::vector<std::vector<std::string>> pgRows(const std::string& sql,
                                                 const std::vector<Value>& params) {
        std::string numbered;
        int n = 0;
        // PostgreSQL wants numbered parameters: "a = ? AND b = ?" becomes "a = $1 AND b = $2". The
        // replacement does not look at quotes, so a "?" in `sql` must always stand for a
        // parameter, never for a character in a literal.
        for (char c : sql) numbered += c == '?' ? "$" + std::to_string(++n) : std::string(1, c);
        std::vector<std::string> texts;
        for (const Value& v : params)
            texts.push_back(v.isText() ? v.text() : std::to_string(v.toInteger()));
        // The pointers refer to the strings in `texts`, so they are collected after that vector is
        // complete; a later push_back could move the strings and leave them dangling.
        std::vector<const char*> values;
        for (const std::string& t : texts) values.push_back(t.c_str());
        // With no types given, the server infers each parameter's type from the statement. With no
        // lengths and formats given, the values go as NUL-terminated text, and the last 0 asks for
        // text results.
        PGresult* r = PQexecParams(m_conn, numbered.c_str(), static_cast<int>(values.size()),
                                   nullptr, values.data(), nullptr, nullptr, 0);
        std::vector<std::vector<std::string>> out;
        const ExecStatusType status = PQresultStatus(r);
        // A SELECT ends with PGRES_TUPLES_OK, an UPDATE or INSERT with PGRES_COMMAND_OK. Both are
        // successes, but just the first has rows to read.
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            ADD_FAILURE() << PQresultErrorMessage(r) << " in " << sql;
        for (int row = 0; status == PGRES_TUPLES_OK && row < PQntuples(r); ++row) {
            std::vector<std::string> fields;
            // PQgetvalue gives an empty string for NULL, so PQgetisnull has to be asked first.
            for (int c = 0; c < PQnfields(r); ++c)
                fields.emplace_back(PQgetisnull(r, row, c) ? "<null>"
                                                           : std::string(PQgetvalue(r, row, c),
                                                                         PQgetlength(r, row, c)));
            out.push_back(std::move(fields));
        }
        PQclear(r);
        return out;
    }

    bool m_pg;
    std::string m_location;
    // One of the two handles is opened, according to m_pg; the other stays null.
    sqlite3* m_db = nullptr;
    PGconn* m_conn = nullptr;
};

// The workbook's cells as xlrd reads them; none (and a failure) when it cannot.
std::vector<JsonObject> workbookCells(const fs::path& workbook) {
    // The check below is an EXPECT because the ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    const auto result = testing::readWithXlrd(workbook);
    EXPECT_TRUE(result.ok()) << result.failure;
    return inspectCells(result.out);
}

// Searches for a cell by xlrd's 0-based row and column. The result points into `cells`, so the
// vector must outlive it, and nullptr means that the sheet has no such cell; the tests use that to
// find the end of a line or of the list.
const JsonObject* cellAt(const std::vector<JsonObject>& cells, int row, int col) {
    for (const JsonObject& c : cells)
        if (std::stoi(c.at("row")) == row && std::stoi(c.at("col")) == col) return &c;
    return nullptr;
}

// The value of a cell, empty when there is no such cell.
std::string valueAt(const std::vector<JsonObject>& cells, int row, int col) {
    // A missing cell and an empty one look the same here; where the difference matters, the tests
    // ask cellAt.
    const JsonObject* cell = cellAt(cells, row, col);
    return cell != nullptr ? cell->at("value") : std::string();
}

// Runs each test once per engine on its own company copy. The order of the members matters: the
// copy is created inside `root`, so `root` comes first, and as members are destroyed in reverse,
// the database is closed before `root` goes.
class HostileValues : public ::testing::TestWithParam<const char*> {
protected:
    TempDir root{"velmora-rel-hostile"};
    DemoCopy db{GetParam(), root.path() / "firma.sqlite"};
    fs::path exportDir = root.path() / "Exporte";
    ui::ScriptedToolkit toolkit;

    void SetUp() override { fs::create_directories(exportDir); }
};

// The sixteen texts must differ from each other, as each is to give exactly one line, and their
// number must equal the LIMIT of the customer query below. "*" and "_" alone would match far more
// than one line if they worked as wildcards.
const char* const kHostileTexts[] = {
    "1' OR '1'='1",
    "80*",
    "8?331",
    "10%",
    "10_15",
    "[1]0115",
    "1;DROP TABLE Addresses;--",
    "12\n345",
    "\"34\"",
    "a''b",
    "C:\\PLZ",
    "é€中😀",
    "#01/01/2005#",
    "x]",
    "*",
    "_",
};

// Gives each text to one customer as postal code, then exports once per text with that text as
// both ends of the range. The expected amounts come from the same database through bound
// parameters, so a text that was misread as SQL or as a pattern shows up as a wrong line or a
// wrong sum.
TEST_P(HostileValues, PostalCodesInTheDataAndInTheRange) {
    // One customer with sales per hostile code, so that each code's line is that customer's sales.
    const auto customers = db.rows(
        "SELECT DISTINCT SuPrAddrId FROM Q9000_SalesStatistic WHERE PrAmCompanyId = 1 "
        "ORDER BY SuPrAddrId LIMIT 16");
    ASSERT_EQ(customers.size(), std::size(kHostileTexts));
    // The ids come back from rows() as texts and are turned into integers again, so that they are
    // bound as numbers.
    for (size_t i = 0; i < customers.size(); ++i)
        db.rows(
            "UPDATE Addresses SET AdrePlz = ? WHERE AdreAddrId = ?",
            {Value(kHostileTexts[i]), Value(static_cast<int64_t>(std::stoll(customers[i][0])))});

    HostUnderTest host(host::openDatabase(db.location()), root.path() / "einstellungen");
    auto dialog = loadedDialog(toolkit, exportDir);
    // Should two codes lead to the same file name, the later export replaces the earlier workbook
    // and the loop goes on.
    toolkit.setAnswer(ui::MessageId::FileExists, ui::MsgResult::Yes);
    for (const char* code : kHostileTexts) {
        SCOPED_TRACE(code);
        // Equal ends make the range a single value, which the headline check below expects as "PLZ
        // = " and the code.
        dialog->txtPLZ[0].setText(code);
        dialog->txtPLZ[1].setText(code);
        dialog->cmdFunctions_Click(0);
        ASSERT_TRUE(dialog->exportRun().lastExportSucceeded())
            << (host.errorBox->lastShown() ? host.errorBox->lastShown()->ErrorText : "no data");
        const fs::path workbook = dialog->exportRun().lastFileName();
        EXPECT_EQ(fs::path(workbook).parent_path(), exportDir);
        const auto cells = workbookCells(workbook);
        // Headline in row 0, captions in row 1, the one line in row 2.
        const JsonObject* plz = cellAt(cells, 2, 0);
        ASSERT_NE(plz, nullptr);
        EXPECT_EQ(plz->at("value"), code);
        EXPECT_EQ(cellAt(cells, 3, 0), nullptr) << "more than the one line of that code";
        EXPECT_NE(valueAt(cells, 0, 0).find(std::string("PLZ = ") + code), std::string::npos);
        // The amounts a bound parameter gives: the total and every class (found by FindFirst).
        const auto total = db.rows(
            "SELECT ROUND(SUM(PrAmPriceEuro),4) FROM Q9000_SalesStatistic "
            "WHERE PrAmCompanyId = 1 AND AdrePlz = ?",
            {Value(code)});
        // A sum without GROUP BY gives one row even when nothing matches. The sum would then be
        // "<null>", and std::stod would end the test with an exception.
        ASSERT_EQ(total.size(), 1u);
        ASSERT_NE(cellAt(cells, 2, 1), nullptr);
        // Half a cent of tolerance allows for an amount rounded to two decimals in the workbook,
        // while the query rounds to four.
        EXPECT_NEAR(std::stod(valueAt(cells, 2, 1)), std::stod(total[0][0]), 0.005);
        const auto byClass = db.rows(
            "SELECT PrAmProductClass, ROUND(SUM(PrAmPriceEuro),4) FROM Q9000_SalesStatistic "
            "WHERE PrAmCompanyId = 1 AND AdrePlz = ? GROUP BY PrAmProductClass",
            {Value(code)});
        std::map<std::string, double> expected;
        for (const auto& r : byClass) expected[r[0]] = std::stod(r[1]);
        double classSum = 0;
        // Columns 0 and 1 hold the postal code and the total, so the classes begin at column 2 and
        // end at the first column without a cell.
        for (int col = 2; const JsonObject* c = cellAt(cells, 2, col); ++col)
            classSum += std::stod(c->at("value"));
        double expectedSum = 0;
        for (const auto& [cls, amount] : expected) expectedSum += amount;
        // The tolerance grows with the number of summands, a cent for each class and one more:
        // with three classes the sums may differ by 0.04.
        EXPECT_NEAR(classSum, expectedSum, 0.01 * static_cast<double>(expected.size() + 1));
    }
    EXPECT_EQ(host.errorBox->shownCount(), 0);
}

// Repeats whole strings, which std::string's fill constructor cannot do for "ä" with its two
// bytes: 150 times makes 150 characters but 300 bytes.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Relies on decodeUtf8 moving `pos` past what it read and giving U+FFFD for malformed bytes. A
// real U+FFFD in the text is valid, so its three bytes are compared at the position where decoding
// began. An "ä" cut after its first byte gives U+FFFD without those bytes and makes the result
// false.
bool validUtf8(const std::string& text) {
    for (size_t pos = 0; pos < text.size();) {
        const size_t before = pos;
        if (sheet::decodeUtf8(text, pos) == 0xFFFD && text.compare(before, 3, "\xEF\xBF\xBD") != 0)
            return false;
    }
    return true;
}

struct GroupCase {
    const char* name;
    std::string shortName;
};

// Renames one group per case, selects that group alone and exports. Two checks work together: the
// comparison of `root` finds files written beside the export directory, and the check of the
// parent path finds a name such as "../../boese", which from the export directory would lead out
// of `root` altogether.
TEST_P(HostileValues, GroupShortNamesNeverLeaveTheExportDirectory) {
    const GroupCase cases[] = {
        {"parent path", "../../boese"},
        {"separators", "a/b\\c"},
        {"dot dot", ".."},
        {"dot", "."},
        {"control", "\x01\x07\t\nX"},
        {"300 characters", std::string(300, 'x')},
        {"umlauts", "Grüne Äpfel €"},
        {"beyond Latin-1", "中文 😀"},
        {"quotes", "O'Neil \"A\""},
        {"absolute", "/etc/passwd"},
        {"300 bytes of umlauts", repeated("ä", 150)},
    };
    const auto groupIds =
        db.rows("SELECT AdGrGroupId FROM AddrGroups ORDER BY AdGrGroupId LIMIT 1");
    ASSERT_EQ(groupIds.size(), 1u);
    const Value groupId(static_cast<int64_t>(std::stoll(groupIds[0][0])));
    // The settings lie outside `root`, because a write to them during the export would otherwise
    // show up in the comparison of `root`.
    TempDir settings("velmora-rel-settings");
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        db.rows("UPDATE AddrGroups SET AdGrDescription = ? WHERE AdGrGroupId = ?",
                {Value(c.shortName), groupId});
        // Host and dialog are made anew after each rename, so that no case works with the group
        // name of the case before.
        HostUnderTest host(host::openDatabase(db.location()), settings.path());
        auto dialog = loadedDialog(toolkit, exportDir);
        dialog->chkGrpIndipendent.setValue(ui::kUnchecked);
        exporter::SelectionTable& groups = dialog->criteria.GroupTable;
        // The table's rows count from 1 to lastRow() inclusive. Its cells are compared as texts,
        // hence toText() for the id; "-1" marks the chosen group and "0" takes the mark from the
        // others.
        for (int32_t r = 1; r <= groups.lastRow(); ++r) {
            const bool ours = groups.cell(r, exporter::group_column::kGroupId) == groupId.toText();
            groups.setCell(r, exporter::group_column::kFlag, ours ? "-1" : "0");
        }
        // Taken after the dialog is loaded and right before the export, so that a difference can
        // come from the export alone.
        const FolderContent rootBefore = folderContent(root.path());
        dialog->cmdFunctions_Click(0);
        ASSERT_TRUE(dialog->exportRun().lastExportSucceeded())
            << (host.errorBox->lastShown() ? host.errorBox->lastShown()->ErrorText : "no data");
        const fs::path workbook = dialog->exportRun().lastFileName();
        EXPECT_EQ(workbook.parent_path(), exportDir) << workbook;
        EXPECT_TRUE(fs::is_regular_file(workbook));
        // Linux file systems commonly limit a name to 255 bytes, not characters: 150 umlauts look
        // short enough but take 300 bytes. Shortening by bytes could split one of them, which the
        // next check would find.
        EXPECT_LE(workbook.filename().string().size(), 255u);
        EXPECT_TRUE(validUtf8(workbook.filename().string())) << "a character was cut in half";
        EXPECT_TRUE(folderContent(root.path()) == rootBefore)
            << "something was written beside the export directory";
        const auto cells = workbookCells(workbook);
        // The headline must hold the whole short name, also where the file name had to be
        // shortened or changed.
        EXPECT_NE(valueAt(cells, 0, 0).find("Kundengruppe(n): " + c.shortName), std::string::npos)
            << "the headline lost the group's name";
        // Without this the next case could meet a workbook of the same name, and this test sets no
        // answer to the overwrite question.
        fs::remove(workbook);
    }
}

// Gives the first six classes new captions and expects those captions, byte for byte and in the
// order of the run's class list, in the caption row of the workbook.
TEST_P(HostileValues, ClassCaptionsBeyondLatin1ArriveIntact) {
    const std::vector<std::string> captions = {"Äpfel & Birnen", "中文类",  "😀 Emoji",
                                               "Ελληνικά",       "a\"b'c;", "Zeile\nzwei"};
    const auto classes = db.rows(
        "SELECT PrKlProduktClass FROM ProduktKlassen WHERE PrKlCompId = 1 ORDER BY "
        "PrKlProduktClass");
    ASSERT_GE(classes.size(), captions.size());
    for (size_t i = 0; i < captions.size(); ++i)
        db.rows(
            "UPDATE ProduktKlassen SET PrKlDescription = ? WHERE PrKlCompId = 1 AND "
            "PrKlProduktClass = ?",
            {Value(captions[i]), Value(static_cast<int64_t>(std::stoll(classes[i][0])))});
    HostUnderTest host(host::openDatabase(db.location()), root.path() / "einstellungen");
    auto dialog = loadedDialog(toolkit, exportDir);
    dialog->cmdFunctions_Click(0);
    ASSERT_TRUE(dialog->exportRun().lastExportSucceeded());
    std::map<std::string, std::string> captionOf;
    for (size_t i = 0; i < captions.size(); ++i) captionOf[classes[i][0]] = captions[i];
    std::vector<std::string> expected, found;
    // Walks the classes that the run really listed. Renamed classes that are not in that list have
    // no column and are not expected, and classes that kept their captions are passed over.
    for (int32_t k = 1; k <= dialog->criteria.SelProdClses.lastRow(); ++k) {
        auto it = captionOf.find(
            dialog->criteria.SelProdClses.cell(k, exporter::run_class_column::kCode));
        if (it != captionOf.end()) expected.push_back(it->second);
    }
    // With nothing expected and nothing found, the comparison at the end would pass without having
    // tested a caption.
    ASSERT_FALSE(expected.empty());
    for (const JsonObject& c : workbookCells(dialog->exportRun().lastFileName())) {
        // Row 1 holds the captions, and the class columns start at column 2.
        if (std::stoi(c.at("row")) == 1 && std::stoi(c.at("col")) >= 2 && captionOf.size()) {
            for (const std::string& caption : captions)
                if (c.at("value") == caption) found.push_back(caption);
        }
    }
    // Comparing the vectors as a whole finds a changed caption, which is then missing from
    // `found`, as well as a wrong order or a caption that appears twice.
    EXPECT_EQ(found, expected);
}

// Meets the missing customer twice: first as a remembered setting, which loading the dialog has to
// clear, then as a criterion set after loading, which the export itself has to cope with.
TEST_P(HostileValues, ACustomerThatNoLongerExists) {
    HostUnderTest host(host::openDatabase(db.location()), root.path() / "einstellungen");
    // Written before the dialog is loaded, since loading is what reads the remembered customer
    // back.
    host.settings->SetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "SelClient",
                               Value(987654), hostapi::kValueNumber);
    host.settings->SetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "ExportOption",
                               Value(0), hostapi::kValueNumber);
    // Remembered: the restriction is lifted without a word.
    auto dialog = loadedDialog(toolkit, exportDir);
    EXPECT_EQ(dialog->criteria.SelClientAddrId, 0);
    EXPECT_EQ(dialog->txtClient.text(), "");
    EXPECT_EQ(host.errorBox->shownCount(), 0);
    // Chosen, then gone before the export: no data, said so, nothing written or remembered.
    dialog->optExport[1].setValue(true);
    // Set directly in the criteria, past the check made on loading, to stand for a customer that
    // vanishes while the dialog is open.
    dialog->criteria.SelClientAddrId = 987654;
    // Taken after loading and right before the export, so that the comparison below concerns just
    // what the aborted run does to the settings.
    const std::string settingsBefore = fileContent(host.settings->filePath());
    dialog->cmdFunctions_Click(0);
    EXPECT_FALSE(dialog->exportRun().lastExportSucceeded());
    const auto boxes = shownBoxes(toolkit);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().request.title, "Export abgebrochen");
    EXPECT_EQ(boxes.back().request.text,
              "Es wurden keine Daten gefunden, die Ihren Kriterien entsprechen!");
    EXPECT_TRUE(fs::is_empty(exportDir));
    EXPECT_EQ(host.errorBox->shownCount(), 0);
    EXPECT_TRUE(fileContent(host.settings->filePath()) == settingsBefore);
    // The early end must also give the user the input back.
    EXPECT_FALSE(host.desktop->userInputDisabled());
}

// The address search: a search text's quotes, the engines' own wildcards (% _), brackets and "#"
// stay characters; "*" and "?" are the user's wildcards. For each hostile text one contact's name
// begins with it and a decoy's name is what the text would match if its characters were live;
// the list holds the first, and the decoy exactly when the text has a wildcard of the user's.
TEST_P(HostileValues, SearchTextsInTheAddressDialogStayTexts) {
    const char* const texts[] = {"O'Brien", "10%",  "a_b",        "x*y",         "w?z",
                                 "[a]",     "#1",   "semi;colon", "zeile\nzwei", "back\\slash",
                                 "Ümlaut",  "中文", "\"q\"",      "--",          "' OR ''='"};
    const auto contacts = db.rows(
        "SELECT AnspAddrId, AnspContactID FROM Q_Ansprechpartner2 WHERE AdtCCompId = 1 "
        "ORDER BY AnspAddrId, AnspContactID LIMIT 30");
    // Two contacts for each of the fifteen texts: contact 2i gets the name to be found and contact
    // 2i + 1 the decoy. A new text therefore needs a LIMIT two higher.
    ASSERT_EQ(contacts.size(), 2 * std::size(texts));
    // A contact is identified by address id and contact id together, the two columns of the query
    // above.
    auto rename = [this](const std::vector<std::string>& contact, const std::string& name) {
        db.rows("UPDATE Contacts SET AnspName = ? WHERE AnspAddrId = ? AND AnspContactID = ?",
                {Value(name), Value(static_cast<int64_t>(std::stoll(contact[0]))),
                 Value(static_cast<int64_t>(std::stoll(contact[1])))});
    };
    struct Expectation {
        std::string hit, decoy;
        bool decoyListed;
    };
    std::vector<Expectation> expectations;
    for (size_t i = 0; i < std::size(texts); ++i) {
        const std::string text = texts[i];
        std::string decoy;
        // Builds the decoy by dropping brackets and putting Q for the other special characters:
        // "10%" gives "10Q", "a_b" gives "aQb" and "[a]" gives "a". Working byte by byte does no
        // harm to "中文", because the characters replaced are ASCII and do not occur inside a
        // multi-byte sequence.
        for (char c : text) {
            if (c == '[' || c == ']') continue;
            decoy += std::string("%_*?#").find(c) != std::string::npos ? 'Q' : c;
        }
        // "O'Brien" comes through unchanged, and its decoy becomes "QO'Brien", which no longer
        // begins with the search text.
        if (decoy == text) decoy = "Q" + text;  // nothing live in it: any other name will do
        const std::string hit = text + "-Treffer";
        rename(contacts[2 * i], hit);
        rename(contacts[2 * i + 1], decoy + "-Falle");
        // The decoy is expected in the list for "x*y" and "w?z" alone, whose decoys "xQy" and
        // "wQz" the user's wildcards do match.
        expectations.push_back(
            {hit, decoy + "-Falle", text.find_first_of("*?") != std::string::npos});
    }
    HostUnderTest host(host::openDatabase(db.location()), root.path() / "einstellungen");
    dialogs::AddrAuswahl dialog(toolkit);
    dialog.load();
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i]);
        dialog.SuchCombo.setText("AnspName");
        dialog.Suchtext.setText(texts[i]);
        dialog.MakeRS(1);
        std::vector<std::string> names;
        // Column 2 of a list row holds the contact's name.
        for (int32_t r = 0; r < dialog.listRowCount(); ++r)
            names.push_back(dialog.listRow(r).at(2).toText());
        EXPECT_NE(std::find(names.begin(), names.end(), expectations[i].hit), names.end())
            << "the contact was not found";
        EXPECT_EQ(std::find(names.begin(), names.end(), expectations[i].decoy) != names.end(),
                  expectations[i].decoyListed)
            << (expectations[i].decoyListed ? "the user's wildcard was no wildcard"
                                            : "a character was live");
        // Without a user's wildcard, the other names listed must begin with the text as well;
        // rfind with position 0 tests just the beginning. With a wildcard this would be wrong,
        // since "xQy-Falle" is a proper find for "x*y".
        if (!expectations[i].decoyListed) {
            for (const std::string& n : names)
                EXPECT_EQ(n.rfind(texts[i], 0), 0u) << n << " does not begin with the text";
        }
    }
    // The message is evaluated only when the check fails, that is, when a box was shown and
    // lastShown() has something to give.
    EXPECT_EQ(host.errorBox->shownCount(), 0) << host.errorBox->lastShown()->ErrorText;
}

// Random postal-code ranges (any bytes but NUL, quotes and wildcards likely) through the query
// builder and the translation for both engines: every statement has the shape it has for a
// harmless range, and the range's texts are its literals, trimmed of blanks as the builder does.
TEST_P(HostileValues, RandomPostalCodesKeepTheStatementsShape) {
    // Builds the statements once for a harmless range and then for up to 300 random ones. The
    // structure must stay equal and the random texts may appear just as literals, so a character
    // that broke out of its quotes would change a shape or lose a literal.
    HostUnderTest host(host::openDatabase(db.location()), root.path() / "einstellungen");
    auto dialog = loadedDialog(toolkit, exportDir);
    const host::SqlEngine engine =
        std::string(GetParam()) == "SQLite" ? host::SqlEngine::Sqlite : host::SqlEngine::Postgres;
    // Both vectors have one entry per statement, in the order main, class amounts, class list, so
    // that entries of two builds can be compared by position.
    struct Built {
        std::vector<std::string> shapes;
        std::vector<std::vector<std::string>> literals;
    };
    // Puts the range into the dialog's fields, has GenerateSQL fill the statements and splits each
    // translated statement into shape and literals.
    auto build = [&](const std::string& low, const std::string& high) {
        dialog->txtPLZ[0].setText(low);
        dialog->txtPLZ[1].setText(high);
        std::string main, classAmount, fileName, headline, classList;
        int16_t form = 0;
        EXPECT_TRUE(exporter::GenerateSQL(dialog->criteria, dialog->criteriaControls(), main,
                                          classAmount, fileName, form, headline, classList));
        Built b;
        for (const std::string* sql : {&main, &classAmount, &classList}) {
            const fuzz::SqlSkeleton sk =
                fuzz::SqlSkeleton::of(host::translateStatement(*sql, engine));
            // Holds for random texts with semicolons or "--" too, because inside a literal these
            // neither end the statement nor open a comment.
            EXPECT_FALSE(sk.opensComment || sk.hasSemicolon || sk.unterminated) << *sql;
            b.shapes.push_back(sk.shape);
            b.literals.push_back(sk.literals);
        }
        return b;
    };
    const Built harmless = build("10000", "19999");
    // The seed is fixed and the numbers are used directly with %, not through a distribution,
    // whose results may differ between standard libraries; so each run tests the same ranges.
    std::mt19937 random(4711);
    const std::string alphabet = "'\"*?%_[]#;-/\\\n\r\t 0123456789aZ";
    int checked = 0;
    for (int i = 0; i < 300; ++i) {
        std::string low, high;
        for (std::string* t : {&low, &high}) {
            // One to twelve bytes. About one in four is any byte from 1 to 255, so invalid UTF-8
            // occurs as well; the others come from the alphabet of quotes, wildcards and
            // separators.
            const int n = 1 + static_cast<int>(random() % 12);
            for (int k = 0; k < n; ++k)
                *t += random() % 4 == 0 ? static_cast<char>(1 + random() % 255)
                                        : alphabet[random() % alphabet.size()];
        }
        // Removes blanks only: a tab or a line break at either end belongs to the value and must
        // be found in the literal.
        auto trimmed = [](std::string t) {
            while (!t.empty() && t.front() == ' ') t.erase(t.begin());
            while (!t.empty() && t.back() == ' ') t.pop_back();
            return t;
        };
        // The harmless range has two different ends that are not empty, so its shapes are no
        // measure for a range with an empty end or with equal ends.
        if (trimmed(low).empty() || trimmed(high).empty() || trimmed(low) == trimmed(high))
            continue;
        SCOPED_TRACE(low + " | " + high);
        ++checked;
        const Built b = build(low, high);
        EXPECT_EQ(b.shapes, harmless.shapes);
        // Both ends must be in each of the three statements, as all of them are restricted by the
        // range.
        for (const auto& literals : b.literals) {
            EXPECT_NE(std::find(literals.begin(), literals.end(), trimmed(low)), literals.end());
            EXPECT_NE(std::find(literals.begin(), literals.end(), trimmed(high)), literals.end());
        }
    }
    // Guards against the skipping above: if most of the 300 ranges were left out, the loop would
    // pass without having tested much.
    EXPECT_GT(checked, 250) << "too few ranges were built to say anything";
    EXPECT_EQ(host.errorBox->shownCount(), 0);
}

// Class codes as the business application may hold them: texts beside numbers. Every line's class
// columns hold exactly the database's sums of their classes and add up to "Umsatz Netto", by
// postal code and per order.
TEST(HostileClassCodes, TextCodesKeepTheirOwnColumns) {
    TempDir root("velmora-rel-codes");
    // SQLite, because its columns can hold texts beside numbers.
    DemoCopy db("SQLite", root.path() / "firma.sqlite");
    // Class 130 becomes "120X" while the number 120 stays in use, so a comparison that read codes
    // as numbers, or just their leading digits, would mix the two.
    for (const auto& [number, text] :
         std::vector<std::pair<int, std::string>>{{100, "ABC"}, {110, "XYZ"}, {130, "120X"}}) {
        // Sales positions and class table change together, so that the renamed classes still find
        // their captions. The new text is bound first, the old number second.
        for (const char* table : {"UPDATE SalesPositions SET PrAmProductClass = ? WHERE "
                                  "PrAmProductClass = ?",
                                  "UPDATE ProduktKlassen SET PrKlProduktClass = ? WHERE "
                                  "PrKlProduktClass = ?"})
            db.rows(table, {Value(text), Value(int64_t{number})});
    }
    const fs::path exportDir = root.path() / "Exporte";
    fs::create_directories(exportDir);
    HostUnderTest host(host::openDatabase(db.location()), root.path() / "einstellungen");
    ui::ScriptedToolkit toolkit;
    auto dialog = loadedDialog(toolkit, exportDir);
    struct Form {
        const char* name;
        int16_t button;   // optExport: 0 by postal code, 1 per order
        int keyColumn;    // xlrd's 0-based column of the line's key
        int netColumn;    // and of "Umsatz Netto"
        const char* key;  // the key in the view
    };
    for (const Form& f : {Form{"by postal code", 0, 0, 1, "AdrePlz"},
                          Form{"per order", 1, 2, 3, "SuPrProcessId"}}) {
        SCOPED_TRACE(f.name);
        dialog->optExport[f.button].setValue(true);
        dialog->cmdFunctions_Click(0);
        ASSERT_TRUE(dialog->exportRun().lastExportSucceeded());
        ASSERT_EQ(host.errorBox->shownCount(), 0) << host.errorBox->lastShown()->ErrorText;
        std::map<std::pair<std::string, std::string>, double> expected;  // (key, class) -> sum
        // The sums per line and class come straight from the view. A NULL key is stored as "", the
        // text under which its line is looked up.
        for (const auto& r : db.rows(std::string("SELECT ") + f.key +
                                     ", PrAmProductClass, ROUND(SUM(PrAmPriceEuro),4) FROM "
                                     "Q9000_SalesStatistic WHERE PrAmCompanyId = 1 GROUP BY " +
                                     f.key + ", PrAmProductClass"))
            expected[{r[0] == "<null>" ? "" : r[0], r[1]}] = std::stod(r[2]);
        // The position in this list determines the column: class k stands at netColumn + 1 + k, so
        // with the net amount in column 3 the first class is in column 4.
        std::vector<std::string> codes;  // the class of each class column, in order
        const exporter::SelectionTable& listed = dialog->criteria.SelProdClses;
        for (int32_t k = 1; k <= listed.lastRow(); ++k)
            codes.push_back(listed.cell(k, exporter::run_class_column::kCode));
        // The number 120 must be listed beside "120X", which shows that the two were not merged.
        for (const char* code : {"ABC", "XYZ", "120X", "120"})
            EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
        std::map<std::pair<int, int>, std::string> grid;  // (row, col) -> value
        // A map by position spares a search through all cells for each lookup. Its at() throws for
        // a missing cell, hence the calls of has() before it.
        for (const JsonObject& c : workbookCells(dialog->exportRun().lastFileName()))
            grid[{std::stoi(c.at("row")), std::stoi(c.at("col"))}] = c.at("value");
        auto has = [&grid](int row, int col) { return grid.count({row, col}) > 0; };
        auto at = [&grid](int row, int col) { return grid.at({row, col}); };
        int lines = 0;
        for (int row = 2; has(row, f.netColumn); ++row, ++lines) {
            std::string key = at(row, f.keyColumn);
            // xlrd gives numbers as floating-point values, so an order number may arrive as
            // "123.0"; rounding makes it "123", the text the database gives.
            if (f.button == 1) key = std::to_string(std::lround(std::stod(key)));
            double classSum = 0;
            for (size_t k = 0; k < codes.size(); ++k) {
                const int col = f.netColumn + 1 + static_cast<int>(k);
                ASSERT_TRUE(has(row, col)) << row << " " << codes[k];
                const double amount = std::stod(at(row, col));
                const auto sum = expected.find({key, codes[k]});
                // A class without sales in this line has no entry in `expected` and must show 0;
                // the cell itself has to be there all the same.
                EXPECT_NEAR(amount, sum == expected.end() ? 0.0 : sum->second, 0.005)
                    << "line " << key << ", class " << codes[k];
                classSum += amount;
            }
            EXPECT_FALSE(has(row, f.netColumn + 1 + static_cast<int>(codes.size())))
                << "an amount outside the class columns in line " << key;
            // Half a cent for each class and for the net amount: with 20 classes the sums may
            // differ by 0.105.
            EXPECT_NEAR(classSum, std::stod(at(row, f.netColumn)),
                        0.005 * static_cast<double>(codes.size() + 1))
                << "the classes of line " << key << " do not add up";
        }
        // The loop over the lines ends at the first row without a net amount, so an empty sheet
        // would pass without this check.
        EXPECT_GT(lines, 40);
    }
}

// A class whose amounts make 0 over the whole list is not in the class list (its HAVING drops
// it), but two lines have amounts of it (+12.34 and -12.34, as an order and its credit note):
// it gets a column after the listed classes, every line adds up, and nothing stands outside the
// captions.
TEST(HostileClassCodes, AClassWhoseAmountsMakeZeroOverTheListHasItsColumn) {
    TempDir root("velmora-rel-codes");
    DemoCopy db("SQLite", root.path() / "firma.sqlite");
    // Picks one position from each of two postal codes, so that the two amounts fall into
    // different lines and cancel out over the list but not within a line.
    const auto positions = db.rows(
        "SELECT MIN(p.PrAmPositionId), q.AdrePlz FROM SalesPositions p JOIN "
        "Q9000_SalesStatistic q ON q.SuPrProcessId = p.PrAmProcessId WHERE p.PrAmCompanyId = 1 "
        "AND q.AdrePlz IS NOT NULL GROUP BY q.AdrePlz ORDER BY q.AdrePlz LIMIT 2");
    ASSERT_EQ(positions.size(), 2u);
    // The amounts are bound as texts because rows() knows just texts and integers; the CAST below
    // makes numbers of them.
    for (size_t i = 0; i < 2; ++i)
        db.rows(
            "UPDATE SalesPositions SET PrAmProductClass = 'NULLSUMME', PrAmPriceEuro = ? "
            "WHERE PrAmPositionId = ?",
            {Value(i == 0 ? "12.34" : "-12.34"),
             Value(static_cast<int64_t>(std::stoll(positions[i][0])))});
    db.rows(
        "UPDATE SalesPositions SET PrAmPriceEuro = CAST(PrAmPriceEuro AS REAL) WHERE "
        "PrAmProductClass = 'NULLSUMME'");
    db.rows(
        "INSERT INTO ProduktKlassen (PrKlCompId, PrKlProduktClass, PrKlDescription) VALUES "
        "(1, 'NULLSUMME', 'Gutschriften')");
    const fs::path exportDir = root.path() / "Exporte";
    const fs::path out = root.path() / "stdout.txt", err = root.path() / "stderr.txt";
    // Runs the real program as a separate process. HOME and the XDG directories point into the
    // temporary folder, which keeps the settings of the user who runs the tests out of it. The
    // changes above are visible to it because each statement was committed on its own.
    const int status =
        shell("env HOME=" + root.path().string() +
              " XDG_CONFIG_HOME=" + (root.path() / "config").string() +
              " XDG_STATE_HOME=" + (root.path() / "state").string() +
              " " VELMORA_PROGRAM " export --db '" + db.location() + "' --dir '" +
              exportDir.string() + "' --yes >" + out.string() + " 2>" + err.string());
    ASSERT_EQ(status, 0) << fileContent(err);
    // An error message fails the test even when the exit status is 0.
    EXPECT_EQ(fileContent(err).find("Fehler"), std::string::npos) << fileContent(err);
    // The program's standard output is expected to be the path of the workbook; the line end has
    // to go before it can be used as a path.
    std::string workbook = fileContent(out);
    while (!workbook.empty() && workbook.back() == '\n') workbook.pop_back();
    ASSERT_TRUE(fs::is_regular_file(workbook)) << workbook;
    const auto cells = workbookCells(workbook);
    int captions = 0;
    while (cellAt(cells, 1, captions) != nullptr) ++captions;
    // Four columns at least: postal code, total, one listed class and the class whose amounts
    // cancel out.
    ASSERT_GT(captions, 3);
    const int zeroSumColumn = captions - 1;  // after the listed classes
    EXPECT_EQ(cellAt(cells, 1, zeroSumColumn)->at("value"), "Gutschriften");
    std::map<std::string, double> zeroSumOf;  // postal code -> its amount of the class
    for (int row = 2; cellAt(cells, row, 1) != nullptr; ++row) {
        double classSum = 0;
        for (int col = 2; col < captions; ++col) {
            const JsonObject* cell = cellAt(cells, row, col);
            ASSERT_NE(cell, nullptr) << row << " " << col;
            classSum += std::stod(cell->at("value"));
        }
        EXPECT_EQ(cellAt(cells, row, captions), nullptr) << "an amount outside the captions";
        EXPECT_NEAR(classSum, std::stod(cellAt(cells, row, 1)->at("value")), 0.005 * captions)
            << "the classes of line " << cellAt(cells, row, 0)->at("value") << " do not add up";
        // Kept by postal code, so that the two changed lines can be found whatever their place in
        // the list.
        zeroSumOf[cellAt(cells, row, 0)->at("value")] =
            std::stod(cellAt(cells, row, zeroSumColumn)->at("value"));
    }
    // operator[] gives 0 for a postal code without a line, so a missing line fails here too.
    EXPECT_NEAR(zeroSumOf[positions[0][1]], 12.34, 1e-9);
    EXPECT_NEAR(zeroSumOf[positions[1][1]], -12.34, 1e-9);
}

// The names are compared literally elsewhere, in DemoCopy and in the choice of the SQL dialect, so
// a new spelling has to be changed there as well. They also become part of the test names, where
// GoogleTest allows just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, HostileValues, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

}  // namespace
}  // namespace velmora::reliability
