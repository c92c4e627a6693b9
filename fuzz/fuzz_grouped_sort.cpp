// Differential target for the grouped statements the SQLite database sorts in memory: a small
// table made from the input (whole numbers up to the extremes, floating numbers, texts of any
// bytes, missing values, one column of mixed kinds) with an index under which the engine groups
// as it reads, and a few grouped statements over it. Every row the database gives back with its
// own sort (also in two halves, also read inline) and its own rounding of sums must equal in value
// and order what it gives when the engine keeps the ORDER BY and every ROUND; a failure must be a
// failure on both ways. The input's last bytes are doubles that quickRound must round as the
// engine does wherever it answers.
#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_scratch.h"
#include "host/db/quick_round.h"
#include "host/db/sqlite_database.h"
#include "session/failure.h"

namespace {

using namespace velmora;
using fuzz::FuzzInput;

constexpr const char* kSchema =
    "CREATE TABLE T (Id INTEGER PRIMARY KEY, K, G INTEGER, X TEXT, V REAL);"
    "CREATE INDEX T_G ON T (G, K);";

struct Statement {
    const char* sql;
    std::vector<std::string> fields;
};

const Statement kStatements[] = {
    {"SELECT K, G, SUM(V) AS S, COUNT(*) AS N FROM T GROUP BY G, K ORDER BY K",
     {"K", "G", "S", "N"}},
    {"SELECT G, K, SUM(V) AS S FROM T WHERE V > -1 OR G IS NULL GROUP BY K, G ORDER BY G DESC",
     {"G", "K", "S"}},
    {"SELECT X, G, MIN(K) AS M FROM T GROUP BY X, G HAVING COUNT(*) > 0 ORDER BY G",
     {"X", "G", "M"}},
    {"SELECT K, COUNT(*) AS N FROM T GROUP BY K ORDER BY K DESC", {"K", "N"}},
    // K names the result column of G here: groups of one G come out tied in the order.
    {"SELECT G, G AS K, SUM(V) AS S FROM T GROUP BY G, K ORDER BY K", {"G", "K", "S"}},
    {"SELECT G, ROUND(SUM(V),4) AS R, ROUND(SUM(K),2) AS Q FROM T GROUP BY G HAVING "
     "(ROUND(SUM(V),4)<>0) ORDER BY G",
     {"G", "R", "Q"}},
    {"SELECT K, G, ROUND(SUM(V),1) AS R FROM T GROUP BY G, K HAVING (ROUND(SUM(V),2)<>0) ORDER BY "
     "K",
     {"K", "G", "R"}},
};

// A value for column K or G: mostly a few repeating ones, so that groups form.
void bindValue(sqlite3_stmt* st, int index, FuzzInput& in) {
    switch (in.below(8)) {
        case 0:
            sqlite3_bind_null(st, index);
            break;
        case 1:
            sqlite3_bind_int64(st, index, static_cast<int64_t>(in.below(5)) - 2);
            break;
        case 2:
            sqlite3_bind_double(st, index, (static_cast<double>(in.below(9)) - 4) / 2);
            break;
        case 3: {
            const int64_t extremes[] = {std::numeric_limits<int64_t>::min(),
                                        std::numeric_limits<int64_t>::max(), 9007199254740993,
                                        -9007199254740993};
            sqlite3_bind_int64(st, index, extremes[in.below(4)]);
            break;
        }
        case 4: {
            const double extremes[] = {-0.0, 9007199254740992.0, -9.3e18, 9.3e18, 1e-300};
            sqlite3_bind_double(st, index, extremes[in.below(5)]);
            break;
        }
        case 5: {
            const std::string text = in.bytes(3);
            sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        case 6: {
            const char* texts[] = {"", "a", "A", "ä", "10", "9", "abc", "abd", "ab"};
            sqlite3_bind_text(st, index, texts[in.below(9)], -1, SQLITE_STATIC);
            break;
        }
        default:
            sqlite3_bind_int64(st, index, in.below(3));
            break;
    }
}

bool makeTable(const std::string& file, FuzzInput& in) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO T (K, G, X, V) VALUES (?, ?, ?, ?)", -1, &st,
                                  nullptr) == SQLITE_OK;
    const uint32_t rows = in.below(48);
    for (uint32_t r = 0; ok && r < rows; ++r) {
        bindValue(st, 1, in);
        bindValue(st, 2, in);
        const std::string text = in.bytes(2);
        sqlite3_bind_text(st, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        // Amounts whose sum depends on the order they are added in, or lies on or next to a half.
        const double amounts[] = {1e16, 1.0, -1e16, 0.1, 0.2, -0.3, 2.5, 0.00005, 1.005, 0.125};
        sqlite3_bind_double(st, 4, amounts[in.below(10)]);
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The rows of `s`, or nothing when the statement fails.
std::optional<std::vector<std::vector<Value>>> rows(hostapi::Database& db, const Statement& s) {
    try {
        auto rs = db.OpenRecordset(s.sql);
        std::vector<std::vector<Value>> out;
        for (; !rs->IsEOF(); rs->MoveNext()) {
            std::vector<Value> row;
            for (const auto& f : s.fields) row.push_back(rs->Field(f));
            out.push_back(std::move(row));
        }
        return out;
    } catch (const Failure&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFolder scratch("velmora-fuzz-sort");
    const std::string file = (scratch.path() / "t.sqlite").string();
    std::filesystem::remove(file);
    FuzzInput in(data, size);
    if (!makeTable(file, in)) fuzz::fail("the fuzz table could not be made");

    host::DatabaseOptions engineOrders;
    engineOrders.sortInMemory = false;
    engineOrders.quickRound = false;
    engineOrders.groupHere = false;
    engineOrders.parts = 1;
    host::DatabaseOptions whole;
    whole.parts = 1;
    host::DatabaseOptions inline_ = whole;
    inline_.concurrent = false;
    host::SqliteDatabase reference(file, engineOrders);
    host::SqliteDatabase sorting(file, whole);
    host::SqliteDatabase sortingInline(file, inline_);
    host::DatabaseOptions anySize;
    anySize.bytesPerPart = 0;
    host::SqliteDatabase inParts(file, anySize);
    for (const Statement& s : kStatements) {
        const auto expected = rows(reference, s);
        if (rows(sorting, s) != expected) fuzz::fail(s.sql);
        if (rows(sortingInline, s) != expected) fuzz::fail(s.sql);
        if (rows(inParts, s) != expected) fuzz::fail(s.sql);
    }

    static sqlite3* engine = nullptr;
    static sqlite3_stmt* round = nullptr;
    if (!engine &&
        (sqlite3_open(":memory:", &engine) != SQLITE_OK ||
         sqlite3_prepare_v2(engine, "SELECT round(?1, ?2)", -1, &round, nullptr) != SQLITE_OK))
        fuzz::fail("no engine to round with");
    while (!in.empty()) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | in.byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        const int places = static_cast<int>(in.below(10));
        const std::optional<double> quick = host::quickRound(value, places);
        if (!quick) continue;
        sqlite3_bind_double(round, 1, value);
        sqlite3_bind_int(round, 2, places);
        const bool row = sqlite3_step(round) == SQLITE_ROW;
        const double expected = sqlite3_column_double(round, 0);
        sqlite3_reset(round);
        if (!row || std::memcmp(&expected, &*quick, sizeof expected) != 0)
            fuzz::fail("quickRound differs from round()");
    }
    return 0;
}
