// Benchmarks of the host database on the demo company with 1,000,000 positions: generating it,
// opening the main and class-amount statements of both output forms, the indexes of the demo
// schema and the read planner's fallbacks, and 100,000 FindFirst searches of the row writer's
// shape. SQLite always; PostgreSQL too when VELMORA_BENCH_PG holds a connection text (the demo
// company is generated there).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "host/db/dialect_translator.h"
#include "host/db/find_criterion.h"
#include "host/db/find_index.h"
#include "host/db/memory_recordset.h"
#include "host/db/open_database.h"
#include "host/db/record_table.h"
#include "host/db/sqlite_connection.h"
#include "host/db/sqlite_database.h"
#include "host/db/text_fold.h"
#include "host/demo/demo_company.h"

namespace {

using namespace velmora;
namespace fs = std::filesystem;
constexpr int64_t kPositions = 1000000;

const char* kMainPlz =
    "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz FROM "
    "Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) GROUP BY CompCurr2Symbol, AdrePlz  HAVING "
    "(ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY AdrePlz";
const char* kClassPlz =
    "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, PrAmProductClass "
    "FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) GROUP BY CompCurr2Symbol, AdrePlz, "
    "PrAmProductClass HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0)";
const char* kMainOrder =
    "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, AdreSearchField , "
    "SuPrAddrId, SuPrProcessId FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1) GROUP BY "
    "CompCurr2Symbol, AdrePlz, AdreSearchField, SuPrAddrId, SuPrProcessId  HAVING "
    "(ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY AdrePlz, SuPrProcessId";
const char* kClassOrder =
    "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, PrAmProductClass, "
    "AdreSearchField, SuPrAddrId, SuPrProcessId FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = "
    "1) GROUP BY CompCurr2Symbol, AdrePlz, PrAmProductClass , AdreSearchField, SuPrAddrId, "
    "SuPrProcessId  HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) ORDER BY AdrePlz, SuPrProcessId";

std::string sqliteLocation() {
    return "sqlite:" + (fs::temp_directory_path() / "velmora-bench-demo.sqlite").string();
}

std::vector<std::string> locations() {
    std::vector<std::string> out{sqliteLocation()};
    if (const char* pg = std::getenv("VELMORA_BENCH_PG")) out.push_back(pg);
    return out;
}

// Locations generated in this run: the statements and searches use the data BM_Generate made,
// or make it first when that benchmark was filtered out.
std::vector<std::string>& generated() {
    static std::vector<std::string> done;
    return done;
}

// The benchmark's own scratch places: whatever an earlier build left there is replaced.
void generate(const std::string& where) {
    host::demo::generate(where, kPositions, 1, std::nullopt, host::demo::ExistingDemo::Force);
}

std::shared_ptr<hostapi::Database> demoDatabase(int64_t engine) {
    std::string where = locations()[static_cast<size_t>(engine)];
    if (std::find(generated().begin(), generated().end(), where) == generated().end()) {
        generate(where);
        generated().push_back(where);
    }
    return host::openDatabase(where);
}

void BM_Generate(benchmark::State& state) {
    std::string where = locations()[static_cast<size_t>(state.range(0))];
    for (auto _ : state) generate(where);
    generated().push_back(where);
    state.SetItemsProcessed(state.iterations() * kPositions);
}

void BM_Open(benchmark::State& state, const char* sql) {
    auto db = demoDatabase(state.range(0));
    int64_t rows = 0;
    for (auto _ : state) {
        auto rs = db->OpenRecordset(sql);
        rows = rs->RecordCount();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// One export statement read through the SQLite database in each of the planner's ways, one
// switched on after the other: 0 the engine orders and rounds, 1 sorted in memory, 2 also in
// two halves, 3 also with the quick rounding. Every row is read (the record set waits for them).
void BM_ReadWay(benchmark::State& state, const char* sql) {
    demoDatabase(0);
    host::DatabaseOptions options;
    options.sortInMemory = state.range(0) >= 1;
    options.connections = state.range(0) >= 2 ? 4 : 1;  // one connection: no second for halves
    options.quickRound = state.range(0) >= 3;
    options.parts = 1;  // the parts have figures of their own (bench/export)
    host::SqliteDatabase db(sqliteLocation().substr(7), options);
    int64_t rows = 0;
    for (auto _ : state) {
        auto rs = db.OpenRecordset(sql);
        rows = rs->RecordCount();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The engine alone on a read-only connection, with SQLite's default page cache (0, 2 MiB, as
// the host's connections have it) or 64 MiB (1): the four export statements stepped to their end.
void BM_EngineCache(benchmark::State& state) {
    demoDatabase(0);
    host::SqliteConnection c(sqliteLocation().substr(7), host::SqliteConnection::Mode::ReadOnly);
    if (state.range(0) == 1) c.exec("PRAGMA cache_size = -65536;");
    for (auto _ : state) {
        int64_t rows = 0;
        for (const char* sql : {kMainPlz, kClassPlz, kMainOrder, kClassOrder}) {
            const std::string text = host::translateStatement(sql, host::SqlEngine::Sqlite);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(c.handle(), text.c_str(), -1, &st, nullptr) != SQLITE_OK)
                state.SkipWithError("refused");
            while (sqlite3_step(st) == SQLITE_ROW) ++rows;
            sqlite3_finalize(st);
        }
        benchmark::DoNotOptimize(rows);
    }
}

// A copy of the demo company file at `name` in the temp folder, changed by `ddl` (run on a
// read-write connection): the benchmark's own scratch place.
std::string changedCopy(const char* name, const std::string& ddl) {
    const fs::path copy = fs::temp_directory_path() / name;
    fs::copy_file(sqliteLocation().substr(7), copy, fs::copy_options::overwrite_existing);
    host::SqliteConnection c(copy.string(), host::SqliteConnection::Mode::ReadWrite);
    c.exec(ddl);
    return copy.string();
}

// Seconds of the engine alone stepping `sql` (the host's dialect, translated) to its end on a
// read-only connection with the host's settings: the best of three.
double engineSeconds(const std::string& path, const std::string& sql) {
    host::SqliteConnection c(path, host::SqliteConnection::Mode::ReadOnly);
    const std::string text = host::translateStatement(sql, host::SqlEngine::Sqlite);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        sqlite3_stmt* st = nullptr;
        const auto start = std::chrono::steady_clock::now();
        if (sqlite3_prepare_v2(c.handle(), text.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(c.handle()));
        int64_t rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) ++rows;
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(rows);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The indexes of the demo schema, each with statements it serves: the statements stepped by the
// engine alone without the index (state.range(1) == 0: dropped, or `without` in its place) and
// with it (1), each statement's seconds a counter of its own (s0, s1, ...).
struct IndexCase {
    const char* name;
    const char* without;  // the DDL that takes the index away
    std::vector<std::string> statements;
};

const std::vector<IndexCase>& indexCases() {
    const std::string select =
        "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz";
    const std::string having = " HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0)";
    const std::string from = " FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1)";
    const std::string classes = " AND (PrAmProductClass IN (100,200))";
    const std::string noGroup =
        " AND (SuPrAddrId NOT IN (SELECT DISTINCT AdtGAddrId FROM AddrToGroups WHERE "
        "(AdtGContactID=1)))";
    auto classList = [&](const std::string& where) {
        return "SELECT DISTINCT PrAmProductClass" + from + where + " GROUP BY PrAmProductClass" +
               having;
    };
    auto mainPlz = [&](const std::string& where) {
        return select + from + where + " GROUP BY CompCurr2Symbol, AdrePlz " + having +
               " ORDER BY AdrePlz";
    };
    auto mainOrder = [&](const std::string& where) {
        return select + ", AdreSearchField , SuPrAddrId, SuPrProcessId" + from + where +
               " GROUP BY CompCurr2Symbol, AdrePlz, AdreSearchField, SuPrAddrId, SuPrProcessId " +
               having + " ORDER BY AdrePlz, SuPrProcessId";
    };
    auto classOrder = [&](const std::string& where) {
        return select + ", PrAmProductClass, AdreSearchField, SuPrAddrId, SuPrProcessId" + from +
               where +
               " GROUP BY CompCurr2Symbol, AdrePlz, PrAmProductClass , AdreSearchField, "
               "SuPrAddrId, SuPrProcessId " +
               having + " ORDER BY AdrePlz, SuPrProcessId";
    };
    const std::string month = " AND (SuPrPrintDate BETWEEN #03/01/2005# AND #03/31/2005#)";
    const std::string year = " AND (SuPrPrintDate BETWEEN #01/01/2005# AND #12/31/2005#)";
    static const std::vector<IndexCase> cases{
        {"SalesPositions_Company",
         "DROP INDEX SalesPositions_Company; CREATE INDEX SalesPositions_Company ON "
         "SalesPositions (PrAmCompanyId, PrAmProcessId);",
         {mainPlz(""), classOrder("")}},
        {"SalesPositions_Class",
         "DROP INDEX SalesPositions_Class;",
         {classOrder(classes), classList(classes), classList(""), classList(noGroup)}},
        {"SalesDocuments_Addr_Print",
         "DROP INDEX SalesDocuments_Addr; DROP INDEX SalesDocuments_Print;",
         {mainPlz(month), mainPlz(year)}},
        {"Addresses_Plz",
         "DROP INDEX Addresses_Plz;",
         {mainOrder(" AND (AdrePlz BETWEEN '10000' AND '19999')")}},
    };
    return cases;
}

void BM_Index(benchmark::State& state) {
    demoDatabase(0);
    const IndexCase& c = indexCases()[static_cast<size_t>(state.range(0))];
    state.SetLabel(c.name);
    const std::string path = state.range(1) ? sqliteLocation().substr(7)
                                            : changedCopy("velmora-bench-index.sqlite", c.without);
    for (auto _ : state) {
        for (size_t i = 0; i < c.statements.size(); ++i)
            state.counters["s" + std::to_string(i)] = engineSeconds(path, c.statements[i]);
    }
}

// A BLOB in a key column: the per-order class-amount statement on a copy of the demo company
// where the product class of the positions of the company's last document is a BLOB (which the
// sort here orders after the texts, as the engine does), read through the database with 0 the
// default options (parts), 1 no parts (halves), 2 no parts and one connection (sorted here), 3 as
// stated: each plan reads once, so the figures are those of the company without the BLOB.
void BM_BlobKey(benchmark::State& state) {
    demoDatabase(0);
    static const std::string path =
        changedCopy("velmora-bench-blob.sqlite",
                    "UPDATE SalesPositions SET PrAmProductClass = CAST(PrAmProductClass AS BLOB) "
                    "WHERE PrAmCompanyId = 1 AND PrAmProcessId = (SELECT MAX(PrAmProcessId) FROM "
                    "SalesPositions WHERE PrAmCompanyId = 1);");
    host::DatabaseOptions options;
    options.parts = state.range(0) == 0 ? options.parts : 1;
    options.connections = state.range(0) >= 2 ? 1 : options.connections;
    options.sortInMemory = state.range(0) <= 2;
    options.processors = 8;
    host::SqliteDatabase db(path, options);
    int64_t rows = 0;
    for (auto _ : state) {
        auto rs = db.OpenRecordset(kClassOrder);
        rows = rs->RecordCount();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(host::describe(db.readPlan(kClassOrder)));
}

// The row writer's criteria for the first 100,000 lines of the per-order main statement.
std::vector<std::string> rowWriterCriteria(hostapi::Database& db) {
    auto main = db.OpenRecordset(kMainOrder);
    std::vector<std::string> criteria;
    for (; !main->IsEOF() && criteria.size() < 100000; main->MoveNext())
        criteria.push_back("SuPrAddrId=" + main->Field("SuPrAddrId").toText() +
                           " AND SuPrProcessId=" + main->Field("SuPrProcessId").toText());
    return criteria;
}

void BM_FindFirst(benchmark::State& state) {
    auto db = demoDatabase(state.range(0));
    const std::vector<std::string> criteria = rowWriterCriteria(*db);
    for (auto _ : state) {
        // Only the searches count: the index build of the first one and every lookup.
        state.PauseTiming();
        auto cls = db->OpenRecordset(kClassOrder);
        benchmark::DoNotOptimize(
            cls->IsEOF());  // the rows are read on a thread of their own: waits for them
        state.ResumeTiming();
        int found = 0;
        for (const auto& c : criteria) found += cls->FindFirst(c);
        benchmark::DoNotOptimize(found);
    }
    state.counters["searches"] = static_cast<double>(criteria.size());
}

// The same 100,000 searches (SQLite) with each text parsed and bound whole, then answered from
// the same index: what the record set's shape cache (a text of a known shape scanned and its
// literals put in) spares.
void BM_FindFirstParsedWhole(benchmark::State& state) {
    demoDatabase(0);
    host::DatabaseOptions options;
    options.concurrent = false;
    host::SqliteDatabase db(sqliteLocation().substr(7), options);
    const std::vector<std::string> criteria = rowWriterCriteria(db);
    auto cls = db.OpenRecordset(kClassOrder);
    const host::RecordTable& t = dynamic_cast<host::MemoryRecordset&>(*cls).table();
    for (auto _ : state) {
        std::optional<host::FindIndex> index;
        std::vector<host::RecordTable::CellKey> key;
        int found = 0;
        for (const auto& c : criteria) {
            host::FindCriterion criterion = host::FindCriterion::parse(c);
            criterion.bind(t);
            const auto terms = criterion.equalityConjunction();
            std::vector<size_t> columns;
            key.clear();
            for (const auto& term : *terms) {
                columns.push_back(term.column);
                key.push_back(host::RecordTable::cellKeyOf(term.value));
            }
            if (!index) index.emplace(t, columns);
            found += index->find(t, key) < t.rowCount();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["searches"] = static_cast<double>(criteria.size());
}

// The row writer's field look-ups by name on the per-order main result (145,232 rows), its six
// names in its order on every row: 0 through the record set (the name that followed the one
// asked last compared inline first), 1 each name folded and looked up in a hash map.
void BM_FieldByName(benchmark::State& state) {
    demoDatabase(0);
    host::DatabaseOptions options;
    options.concurrent = false;
    host::SqliteDatabase db(sqliteLocation().substr(7), options);
    auto rs = db.OpenRecordset(kMainOrder);
    const host::RecordTable& t = dynamic_cast<host::MemoryRecordset&>(*rs).table();
    const char* names[] = {"AdrePlz",         "SuPrProcessId",   "SuPrAddrId",
                           "AdreSearchField", "CompCurr2Symbol", "SumAmount"};
    std::unordered_map<std::string, size_t> byName;
    for (size_t c = 0; c < t.columnCount(); ++c)
        byName.try_emplace(host::foldCase(t.columnName(c)), c);
    for (auto _ : state) {
        size_t sum = 0;
        for (size_t row = 0; row < t.rowCount(); ++row) {
            for (const char* n : names)
                sum +=
                    state.range(0) == 0 ? *t.findColumn(n) : byName.find(host::foldCase(n))->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["lookups"] = static_cast<double>(t.rowCount() * std::size(names));
}

// Memory of a 2,000,000 x 7 result held whole (the per-order class-amount shape), against its raw
// size: 8 bytes a number, the bytes of each text; and of the FindFirst index of the row writer's
// shape (SuPrAddrId, SuPrProcessId) over it, against the raw size of the whole result and of the
// two fields it covers. Both must stay within twice the raw size.
void BM_RecordTableMemory(benchmark::State& state) {
    const char* towns[] = {"Müller Mönchengladbach", "Schmidt Köln", "Weber Freiburg im Breisgau",
                           "Öztürk Essen"};
    for (auto _ : state) {
        host::RecordTable t;
        for (const char* c : {"CompCurr2Symbol", "SumAmount", "AdrePlz", "PrAmProductClass",
                              "AdreSearchField", "SuPrAddrId", "SuPrProcessId"})
            t.addColumn(c);
        double raw = 0;
        for (int64_t row = 0; row < 2000000; ++row) {
            const char* search = towns[row % 4];
            t.pushText(0, "€");
            t.pushDouble(1, static_cast<double>(row) / 100.0);
            t.pushText(2, row % 50 == 0 ? "" : "10115");
            t.pushInteger(3, 100 + row % 40 * 10);
            t.pushText(4, search);
            t.pushInteger(5, 1000 + row % 20000);
            t.pushInteger(6, 200000 + row / 5);
            t.endRow();
            raw += 3 + 8 + (row % 50 == 0 ? 0 : 5) + 8 + std::strlen(search) + 8 + 8;
        }
        t.shrink();
        host::FindIndex index(t, {5, 6});
        const double keyRaw = 2000000.0 * 16;
        state.counters["MiB"] = static_cast<double>(t.memoryBytes()) / (1 << 20);
        state.counters["raw_MiB"] = raw / (1 << 20);
        state.counters["ratio"] = static_cast<double>(t.memoryBytes()) / raw;
        state.counters["index_MiB"] = static_cast<double>(index.memoryBytes()) / (1 << 20);
        state.counters["index_ratio_to_raw"] = static_cast<double>(index.memoryBytes()) / raw;
        state.counters["index_ratio_to_keys"] = static_cast<double>(index.memoryBytes()) / keyRaw;
        state.counters["with_index_ratio"] =
            static_cast<double>(t.memoryBytes() + index.memoryBytes()) / raw;
    }
}
BENCHMARK(BM_RecordTableMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Three runs, reported as their best.
void bestOfThree(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly()
        ->ComputeStatistics("best", [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        });
}

void engines(benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i < locations().size(); ++i) b->Arg(static_cast<int>(i));
}

BENCHMARK(BM_Generate)->Apply(engines)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Open, main_by_plz, kMainPlz)
    ->Apply(engines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Open, class_by_plz, kClassPlz)
    ->Apply(engines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Open, main_per_order, kMainOrder)
    ->Apply(engines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Open, class_per_order, kClassOrder)
    ->Apply(engines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_FindFirst)->Apply(engines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FindFirstParsedWhole)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FieldByName)->DenseRange(0, 1)->Apply(bestOfThree);
BENCHMARK_CAPTURE(BM_ReadWay, main_by_plz, kMainPlz)->DenseRange(0, 3)->Apply(bestOfThree);
BENCHMARK_CAPTURE(BM_ReadWay, main_per_order, kMainOrder)->DenseRange(0, 3)->Apply(bestOfThree);
BENCHMARK_CAPTURE(BM_ReadWay, class_per_order, kClassOrder)->DenseRange(0, 3)->Apply(bestOfThree);
BENCHMARK(BM_EngineCache)->DenseRange(0, 1)->Apply(bestOfThree);
BENCHMARK(BM_Index)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_BlobKey)->DenseRange(0, 3)->Apply(bestOfThree);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    for (const char* name :
         {"velmora-bench-demo.sqlite", "velmora-bench-index.sqlite", "velmora-bench-blob.sqlite"})
        fs::remove(fs::temp_directory_path() / name, ec);
    return 0;
}
