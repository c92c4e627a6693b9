// A writer of the demo company, as the business application writes while an export reads: in
// each transaction it moves a position of company 1 to a document of another postal code and
// into another class, or inserts a position, and it inserts the one position of the rare class
// 999 or deletes it again (so that the class list changes with every commit), as fast as it can,
// until a stop file appears. After each commit it appends the transaction to its log, so that
// every committed state can be reconstructed from the state before the first change:
//
//   class <TAB> code <TAB> description                       (first, every class of company 1)
//   ready                                                    (before the first change)
//   m <TAB> amount <TAB> from plz <TAB> from document <TAB> from class <TAB> to plz <TAB> to
//     document <TAB> to class
//   i <TAB> amount <TAB> plz <TAB> document <TAB> class      (inserted; "d": deleted)
//   commit                                                   (after the changes of one commit)
//
// Usage: velmora_state_writer sqlite:PATH|postgresql://... LOG STOPFILE SEED
//        velmora_state_writer --prepare sqlite:PATH|postgresql://...  (adds the rare class)
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

// The few things the writer asks of an engine.
struct Engine {
    std::function<std::vector<Row>(const std::string&)> query;
    std::function<bool(const std::string&)> transaction;  // false when it did not commit
};

Engine sqliteEngine(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "state_writer: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_busy_timeout(db, 20000);
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    Engine e;
    e.query = [db](const std::string& sql) {
        std::vector<Row> rows;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "state_writer: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return rows;
    };
    e.transaction = [db](const std::string& sql) {
        if (sqlite3_exec(db, ("BEGIN IMMEDIATE; " + sql + "; COMMIT").c_str(), nullptr, nullptr,
                         nullptr) == SQLITE_OK)
            return true;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    return e;
}

Engine postgresEngine(const std::string& location) {
    PGconn* conn = PQconnectdb(location.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "state_writer: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    Engine e;
    e.query = [conn](const std::string& sql) {
        std::vector<Row> rows;
        PGresult* r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "state_writer: %s\n", PQerrorMessage(conn));
            std::exit(1);
        }
        for (int i = 0; i < PQntuples(r); ++i) {
            Row row;
            for (int c = 0; c < PQnfields(r); ++c) row.emplace_back(PQgetvalue(r, i, c));
            rows.push_back(std::move(row));
        }
        PQclear(r);
        return rows;
    };
    e.transaction = [conn](const std::string& sql) {
        PGresult* r = PQexec(conn, ("BEGIN; " + sql + "; COMMIT").c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) PQclear(PQexec(conn, "ROLLBACK"));
        return ok;
    };
    return e;
}

struct Position {
    std::string id, document, cls;
    std::string amount;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--prepare") {
        const std::string location = argv[2];
        Engine db = location.rfind("sqlite:", 0) == 0 ? sqliteEngine(location.substr(7))
                                                      : postgresEngine(location);
        return db.transaction(
                   "INSERT INTO ProduktKlassen (PrKlCompId, PrKlProduktClass, "
                   "PrKlDescription) VALUES (1, 999, 'Seltene Klasse')")
                   ? 0
                   : 1;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: velmora_state_writer LOCATION LOG STOPFILE SEED\n");
        return 2;
    }
    const std::string location = argv[1];
    Engine db = location.rfind("sqlite:", 0) == 0 ? sqliteEngine(location.substr(7))
                                                  : postgresEngine(location);
    std::FILE* log = std::fopen(argv[2], "w");
    if (!log) return 1;
    const std::filesystem::path stop = argv[3];
    std::mt19937_64 random(std::strtoull(argv[4], nullptr, 10));

    std::vector<std::string> classes;
    for (const Row& r : db.query("SELECT PrKlProduktClass, PrKlDescription FROM ProduktKlassen "
                                 "WHERE PrKlCompId = 1 ORDER BY 1")) {
        std::fprintf(log, "class\t%s\t%s\n", r[0].c_str(), r[1].c_str());
    }
    for (const Row& r : db.query("SELECT DISTINCT PrAmProductClass FROM SalesPositions WHERE "
                                 "PrAmCompanyId = 1 AND PrAmProductClass IS NOT NULL"))
        classes.push_back(r[0]);
    std::map<std::string, std::string> plzOf;  // document -> postal code
    std::vector<std::string> documents;
    for (const Row& r : db.query("SELECT d.SuPrProcessId, a.AdrePlz FROM SalesDocuments d JOIN "
                                 "Addresses a ON a.AdreAddrId = d.SuPrAddrId")) {
        plzOf[r[0]] = r[1];
        documents.push_back(r[0]);
    }
    std::vector<Position> positions;
    for (const Row& r : db.query("SELECT PrAmPositionId, PrAmProcessId, PrAmProductClass, "
                                 "PrAmPriceEuro FROM SalesPositions WHERE PrAmCompanyId = 1 AND "
                                 "PrAmProductClass IS NOT NULL AND ABS(PrAmPriceEuro) >= 1"))
        positions.push_back({r[0], r[1], r[2], r[3]});
    long long nextId = std::stoll(db.query("SELECT MAX(PrAmPositionId) FROM SalesPositions")[0][0]);
    if (classes.size() < 2 || documents.size() < 2 || positions.empty()) return 1;
    std::fprintf(log, "ready\n");
    std::fflush(log);

    auto pick = [&](const auto& v) -> const auto& { return v[random() % v.size()]; };
    std::string rareDocument;  // where the position of the rare class is, empty when it is not
    const std::string rareId = std::to_string(++nextId);
    for (long long n = 0;; ++n) {
        if ((n & 15) == 0 && std::filesystem::exists(stop)) break;
        std::string doc = pick(documents);
        const std::string cls = pick(classes);
        std::string sql, logged;
        char line[512];
        Position* moved = nullptr;
        if (random() % 3 != 0) {
            Position& p = positions[random() % positions.size()];
            if (plzOf[doc] == plzOf[p.document]) continue;
            sql = "UPDATE SalesPositions SET PrAmProcessId = " + doc +
                  ", PrAmProductClass = " + cls + " WHERE PrAmPositionId = " + p.id;
            std::snprintf(line, sizeof line, "m\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", p.amount.c_str(),
                          plzOf[p.document].c_str(), p.document.c_str(), p.cls.c_str(),
                          plzOf[doc].c_str(), doc.c_str(), cls.c_str());
            moved = &p;
        } else {
            const std::string amount =
                std::to_string(1 + random() % 900) + "." + std::to_string(10 + random() % 90);
            const std::string id = std::to_string(++nextId);
            sql =
                "INSERT INTO SalesPositions (PrAmPositionId, PrAmProcessId, PrAmCompanyId, "
                "PrAmProductClass, PrAmQuantity, PrAmPriceEuro) VALUES (" +
                id + ", " + doc + ", 1, " + cls + ", 1, " + amount + ")";
            std::snprintf(line, sizeof line, "i\t%s\t%s\t%s\t%s\n", amount.c_str(),
                          plzOf[doc].c_str(), doc.c_str(), cls.c_str());
            positions.push_back({id, doc, cls, amount});
        }
        logged = line;
        const std::string rareAmount = "7.5";
        const std::string nextRare = rareDocument.empty() ? pick(documents) : std::string();
        if (rareDocument.empty()) {
            sql +=
                "; INSERT INTO SalesPositions (PrAmPositionId, PrAmProcessId, PrAmCompanyId, "
                "PrAmProductClass, PrAmQuantity, PrAmPriceEuro) VALUES (" +
                rareId + ", " + nextRare + ", 1, 999, 1, " + rareAmount + ")";
            std::snprintf(line, sizeof line, "i\t%s\t%s\t%s\t999\n", rareAmount.c_str(),
                          plzOf[nextRare].c_str(), nextRare.c_str());
        } else {
            sql += "; DELETE FROM SalesPositions WHERE PrAmPositionId = " + rareId;
            std::snprintf(line, sizeof line, "d\t%s\t%s\t%s\t999\n", rareAmount.c_str(),
                          plzOf[rareDocument].c_str(), rareDocument.c_str());
        }
        logged += line;
        if (!db.transaction(sql)) {
            if (!moved) positions.pop_back();
            continue;
        }
        if (moved) {
            moved->document = doc;
            moved->cls = cls;
        }
        rareDocument = nextRare;
        std::fprintf(log, "%scommit\n", logged.c_str());
        std::fflush(log);
    }
    std::fclose(log);
    return 0;
}
