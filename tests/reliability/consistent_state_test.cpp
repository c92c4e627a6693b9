// Exports while the company database is written: a writer process (velmora_state_writer) moves
// positions between documents of other postal codes and between classes and inserts positions,
// one change per transaction, while the dialog exports by postal code and per order, with the
// statements read in parts (by postal code through one reading shared by the statements). Every
// workbook must be one committed state: reconstructed from the state before the writer began (a
// first export of each form) and the writer's log, some state of the log gives every class
// amount of every line, and in every line the classes add up to "Umsatz Netto". On SQLite in WAL
// mode and with the rollback journal, and on PostgreSQL.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <sqlite3.h>

#include "host/db/open_database.h"
#include "host/db/shared_reading.h"
#include "host/demo/demo_company.h"
#include "reliability_host.h"
#include "run_check.h"
#include "test_support/pg_test_server.h"
#include "test_support/xls_readers.h"

namespace velmora::reliability {
namespace {

constexpr int64_t kPositions = 100000;
constexpr double kCent = 0.005;

double number(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
    return out;
}

// One change of the writer's log to a line (postal code, or document per order) and class.
struct Change {
    std::string line;
    std::string cls;
    double amount;
};

struct WriterLog {
    std::map<std::string, std::string> classOfCaption;
    // Per committed transaction, its changes, once by postal code and once per document.
    std::vector<std::vector<Change>> byPlz, perOrder;
};

WriterLog readLog(const fs::path& file) {
    WriterLog log;
    std::ifstream in(file);
    std::vector<Change> byPlz, perOrder;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = fields(line);
        if (f.empty()) continue;
        if (f[0] == "class" && f.size() == 3) log.classOfCaption[f[2]] = f[1];
        if (f[0] == "m" && f.size() == 8) {
            const double a = number(f[1]);
            byPlz.insert(byPlz.end(), {{f[2], f[4], -a}, {f[5], f[7], a}});
            perOrder.insert(perOrder.end(), {{f[3], f[4], -a}, {f[6], f[7], a}});
        }
        if ((f[0] == "i" || f[0] == "d") && f.size() == 5) {
            const double a = f[0] == "i" ? number(f[1]) : -number(f[1]);
            byPlz.push_back({f[2], f[4], a});
            perOrder.push_back({f[3], f[4], a});
        }
        if (f[0] == "commit") {
            log.byPlz.push_back(std::move(byPlz));
            log.perOrder.push_back(std::move(perOrder));
            byPlz.clear();
            perOrder.clear();
        }
    }
    return log;
}

using Cells = std::map<std::pair<std::string, std::string>, double>;  // (line, class) -> amount

// The class amounts of a workbook's lines, and its class columns; every line whose classes do
// not add up to its total is named in `unbalanced`.
Cells workbookCells(const fs::path& workbook, bool perOrder, const WriterLog& log,
                    std::vector<std::string>& unbalanced,
                    std::set<std::string>* columns = nullptr) {
    const testing::FreexlOutput read = testing::readWithFreexl(workbook);
    EXPECT_TRUE(read.ok()) << read.failure;
    Cells cells;
    if (!read.ok() || read.rows.size() < 2) return cells;
    const auto& captions = read.rows[1];
    const size_t keyColumn = perOrder ? 2 : 0, totalColumn = perOrder ? 3 : 1;
    for (size_t c = totalColumn + 1; columns && c < captions.size(); ++c) {
        auto cls = log.classOfCaption.find(captions[c]);
        columns->insert(cls == log.classOfCaption.end() ? captions[c] : cls->second);
    }
    for (size_t r = 2; r < read.rows.size(); ++r) {
        const auto& row = read.rows[r];
        if (row.size() <= totalColumn) continue;
        double sum = 0;
        for (size_t c = totalColumn + 1; c < row.size() && c < captions.size(); ++c) {
            const double v = number(row[c]);
            sum += v;
            auto cls = log.classOfCaption.find(captions[c]);
            EXPECT_NE(cls, log.classOfCaption.end()) << "caption " << captions[c];
            if (v != 0 && cls != log.classOfCaption.end()) cells[{row[keyColumn], cls->second}] = v;
        }
        if (std::fabs(sum - number(row[totalColumn])) > kCent) unbalanced.push_back(row[keyColumn]);
    }
    return cells;
}

// Whether `seen` (with its class `columns`) is the state after some number of the log's
// transactions, starting from `before`: the cells that differ are counted once and followed
// through the log; where none differ, the classes with amounts must be the columns.
bool isOneState(const Cells& before, const Cells& seen, const std::set<std::string>& columns,
                const std::vector<std::vector<Change>>& log, size_t& state) {
    Cells now = before;
    std::set<Cells::key_type> differing;
    auto check = [&](const Cells::key_type& key) {
        const auto a = now.find(key);
        const auto b = seen.find(key);
        const double x = a == now.end() ? 0 : a->second, y = b == seen.end() ? 0 : b->second;
        if (std::fabs(x - y) > kCent)
            differing.insert(key);
        else
            differing.erase(key);
    };
    for (const auto& [key, v] : now) check(key);
    for (const auto& [key, v] : seen) check(key);
    for (state = 0;; ++state) {
        if (differing.empty()) {
            std::set<std::string> classes;
            for (const auto& [key, v] : now)
                if (std::fabs(v) > kCent) classes.insert(key.second);
            if (classes == columns) return true;
        }
        if (state == log.size()) return false;
        for (const Change& c : log[state]) {
            now[{c.line, c.cls}] += c.amount;
            check({c.line, c.cls});
        }
    }
}

struct EngineCase {
    const char* name;
    const char* journal;  // SQLite's journal mode; null for PostgreSQL
    // Exports of each form while the writer writes. Where a statement of a run once waited for a
    // writer's commit (the rollback journal), a fault shows less often.
    int exportsPerForm;
};

class ConsistentState : public ::testing::TestWithParam<EngineCase> {};

TEST_P(ConsistentState, EveryWorkbookIsOneCommittedState) {
    const EngineCase& c = GetParam();
    TempDir root{"velmora-rel-state"};
    std::string location;
    if (c.journal) {
        const fs::path file = root.path() / "firma.sqlite";
        location = "sqlite:" + file.string();
        host::demo::generate(location, kPositions, 11);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, (std::string("PRAGMA journal_mode=") + c.journal).c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    } else {
        location = testing::PgTestServer::instance().createDatabase("reliability_state");
        // Fewer customers than by default, so that by postal code the server's groups are few
        // beside the rows (one reading serves the statements, pg_grouping.h); per order they are
        // not.
        host::demo::generate(location, kPositions, 11, 600);
    }
    ASSERT_EQ(shell(std::string(VELMORA_STATE_WRITER) + " --prepare '" + location + "'"), 0);
    // Parts on any machine, as on one of eight processors or more.
    host::DatabaseOptions options;
    options.bytesPerPart = 0;
    options.processors = 8;
    FaultRun run(host::openDatabase(location, options), root.path());
    const fs::path plzBefore = run.exportDir / run.firstWorkbook;
    run.dialog->optExport[1].setValue(true);
    run.press();
    ASSERT_TRUE(run.dialog->exportRun().lastExportSucceeded());
    const fs::path orderBefore = run.dialog->exportRun().lastFileName();

    const fs::path logFile = root.path() / "writer.log", stop = root.path() / "stop";
    std::thread writer([&] {
        shell(std::string(VELMORA_STATE_WRITER) + " '" + location + "' " + logFile.string() + " " +
              stop.string() + " 3");
    });
    for (int waited = 0; fileContent(logFile).find("ready\n") == std::string::npos; ++waited) {
        if (waited > 3000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::pair<fs::path, bool>> workbooks;  // the workbook, per order
    const size_t sharedBefore = host::sharedReadings();
    for (int i = 0; i < c.exportsPerForm * 2; ++i) {
        const bool perOrder = i % 2 == 0;
        run.dialog->optExport[perOrder ? 1 : 0].setValue(true);
        run.press();
        EXPECT_TRUE(run.dialog->exportRun().lastExportSucceeded()) << "export " << i;
        workbooks.emplace_back(run.dialog->exportRun().lastFileName(), perOrder);
    }
    std::ofstream(stop) << "stop";
    writer.join();
    // By postal code the lines and class amounts were read by one reading of the rows.
    EXPECT_GE(host::sharedReadings(), sharedBefore + static_cast<size_t>(c.exportsPerForm));

    const WriterLog log = readLog(logFile);
    ASSERT_GT(log.byPlz.size(), 0u) << "the writer wrote nothing";
    std::vector<std::string> unbalanced;
    const Cells plz0 = workbookCells(plzBefore, false, log, unbalanced);
    const Cells order0 = workbookCells(orderBefore, true, log, unbalanced);
    EXPECT_TRUE(unbalanced.empty());
    int mixed = 0;
    for (const auto& [workbook, perOrder] : workbooks) {
        SCOPED_TRACE(workbook.filename().string());
        unbalanced.clear();
        std::set<std::string> columns;
        const Cells seen = workbookCells(workbook, perOrder, log, unbalanced, &columns);
        size_t state = 0;
        const bool one = isOneState(perOrder ? order0 : plz0, seen, columns,
                                    perOrder ? log.perOrder : log.byPlz, state);
        if (!one || !unbalanced.empty()) ++mixed;
        EXPECT_TRUE(one) << "the workbook matches no committed state of " << log.byPlz.size();
        EXPECT_TRUE(unbalanced.empty()) << unbalanced.size() << " lines do not add up, first "
                                        << (unbalanced.empty() ? "" : unbalanced.front());
    }
    std::cout << c.name << ": " << mixed << " of " << workbooks.size()
              << " workbooks mixed states; the writer committed " << log.byPlz.size()
              << " changes\n";
}

const EngineCase kEngines[] = {
    {"SqliteWal", "WAL", 4}, {"SqliteRollbackJournal", "DELETE", 10}, {"PostgreSQL", nullptr, 4}};

INSTANTIATE_TEST_SUITE_P(Engines, ConsistentState, ::testing::ValuesIn(kEngines),
                         [](const auto& engine) { return std::string(engine.param.name); });

}  // namespace
}  // namespace velmora::reliability
