#include "host/db/sqlite_connection.h"

#include <mutex>

#include <sqlite3.h>

#include "host/db/german_collation.h"
#include "host/db/quick_round.h"
#include "host/db/text_fold.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

// like(pattern, text [, escape]) as SQLite calls it for "text LIKE pattern [ESCAPE e]".
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return;  // null result
    // The pointer is fetched before the length: sqlite3_value_text may convert the value to UTF-8,
    // and the length is then that of the converted text. A number is so matched by its digits, 12
    // as "12".
    auto text = [](sqlite3_value* v) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return std::string_view(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
    };
    char32_t escape = 0;
    if (argc == 3) {
        // The size counts bytes, so 'ä', two bytes in UTF-8, is refused just like an empty text.
        std::string_view e = text(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = static_cast<unsigned char>(e[0]);
    }
    sqlite3_result_int(ctx, likeMatch(text(argv[0]), text(argv[1]), escape) ? 1 : 0);
}

// SQLite keeps memory statistics by default and takes a global mutex on every allocation for
// them; two statements read side by side then wait on each other. Nothing here reads the
// statistics, so they are switched off once, before the library initialises itself. (When some
// other part of the process initialised SQLite first, the call is refused and nothing changes.)
void configureLibraryOnce() {
    // sqlite3_config is not thread-safe and works only before SQLite initialises; call_once makes
    // connections opened at the same time wait for it.
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, Mode mode) {
    configureLibraryOnce();
    int flags = mode == Mode::ReadOnly    ? SQLITE_OPEN_READONLY
                : mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE
                                          : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // With NOMUTEX SQLite does not lock the connection, so it and its statements may serve only
    // one thread at a time.
    int rc = sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message and has to be closed;
        // it is null when memory ran out, and then the code's general text serves. The message is
        // copied before the close frees it.
        std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Datenbank '" + path + "' kann nicht geöffnet werden: " + message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // A lock held by another connection is waited for up to 5 seconds before the statement fails
    // as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // SQLite picks functions by name and argument count, so LIKE with ESCAPE would keep the
    // built-in matching if only the form with two arguments were replaced.
    for (int argc : {2, 3}) {
        if (sqlite3_create_function(m_db, "like", argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    likeFunction, nullptr, nullptr) != SQLITE_OK)
            fail("Die LIKE-Funktion kann nicht angemeldet werden");
    }
    if (!registerQuickRound(m_db)) fail("Die Rundungsfunktion kann nicht angemeldet werden");
    if (!registerGermanCollation(m_db))
        fail("Die deutsche Sortierfolge kann nicht angemeldet werden");
}

// close_v2 puts off the real closing until the last open statement is finalized.
SqliteConnection::~SqliteConnection() { sqlite3_close_v2(m_db); }

void SqliteConnection::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Datenbank hat die Anweisung abgelehnt: " + message);
    }
}

void SqliteConnection::fail(const std::string& what) const {
    throw Failure(FailureCategory::Database, failure_number::kDatabase,
                  what + ": " + sqlite3_errmsg(m_db));
}

// A negative cache_size counts KiB, so kib = 2048 is set as -2048. On each early return m_before
// stays 0, which tells the destructor to change nothing.
SqliteCacheSize::SqliteCacheSize(sqlite3* db, int kib) : m_db(db) {
    SqliteStatement current = tryPrepare(db, "PRAGMA main.cache_size");
    if (!current || sqlite3_step(current.get()) != SQLITE_ROW) return;
    const int before = sqlite3_column_int(current.get(), 0);
    current.reset();
    if (before == -kib ||
        sqlite3_exec(db, ("PRAGMA main.cache_size = " + std::to_string(-kib)).c_str(), nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        return;
    m_before = before;
}

SqliteCacheSize::~SqliteCacheSize() {
    if (m_before == 0) return;
    sqlite3_exec(m_db, ("PRAGMA main.cache_size = " + std::to_string(m_before)).c_str(), nullptr,
                 nullptr, nullptr);
    sqlite3_db_release_memory(m_db);
}

void SqliteFinalize::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

// A text with nothing to run, such as a lone comment, also gives null, and of several statements
// just the first is prepared.
SqliteStatement tryPrepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    return SqliteStatement(s);
}

}  // namespace velmora::host
