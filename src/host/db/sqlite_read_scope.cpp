#include "host/db/sqlite_read_scope.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "session/failure.h"

namespace velmora::host {
namespace {

constexpr int kBusyMilliseconds = 5000;
constexpr int kFirstTries = 20;

void rollback(sqlite3* db) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Begins a read transaction and reads from the file, so that its state is fixed now; the code of
// that read (SQLITE_ROW where it began).
int beginRead(sqlite3* db) {
    int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    SqliteStatement read = tryPrepare(db, "PRAGMA schema_version");
    if (!read) return sqlite3_extended_errcode(db);
    rc = sqlite3_step(read.get());
    return rc == SQLITE_ROW ? rc : sqlite3_extended_errcode(db);
}

class SqliteEntry final : public ReadScope<SqliteConnection>::Entry {
public:
    explicit SqliteEntry(std::shared_ptr<SqliteStateWatch> watch) : m_watch(std::move(watch)) {}

    bool enter(SqliteConnection& c, bool first, const std::string& sql) override {
        return first ? enterFirst(c, sql) : enterLater(c, sql);
    }
    bool inState(SqliteConnection& c) override { return !sqlite3_get_autocommit(c.handle()); }
    bool sound(SqliteConnection&) override { return true; }
    void leave(SqliteConnection& c) override { rollback(c.handle()); }
    // Each connection's page cache holds up to 2 MiB; kept by every idle connection of the pool,
    // a per-order export on 1,000,000 positions held about 26 MB of pages it would not read again
    // (README.md, "Memory of the process").
    void rest(SqliteConnection& c) override { sqlite3_db_release_memory(c.handle()); }

private:
    [[noreturn]] static void fail(SqliteConnection& c, const std::string& sql) {
        const std::string message = sqlite3_errmsg(c.handle());
        rollback(c.handle());
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Anweisung kann nicht gelesen werden (" + sql + "): " + message);
    }

    bool enterFirst(SqliteConnection& c, const std::string& sql) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
        for (int tries = 1;; ++tries) {
            const long long before = m_watch->version();
            const int rc = beginRead(c.handle());
            if (rc != SQLITE_ROW) {
                if (!sqlitePasses(rc) || std::chrono::steady_clock::now() >= until) fail(c, sql);
                rollback(c.handle());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const long long after = m_watch->version();
            std::lock_guard lock(m_mutex);
            if (before >= 0 && before == after) {
                m_version = after;
                m_closed = false;
                return true;
            }
            if (tries >= kFirstTries) {
                // Written all the time: the scope's statements share this one connection.
                m_closed = true;
                return true;
            }
            rollback(c.handle());
        }
    }

    bool enterLater(SqliteConnection& c, const std::string& sql) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return false;
        }
        sqlite3* db = c.handle();
        sqlite3_busy_timeout(db, 0);
        const int rc = beginRead(db);
        sqlite3_busy_timeout(db, kBusyMilliseconds);
        if (rc != SQLITE_ROW) {
            // A statement's own connection fails with the engine's words (the file may be gone
            // or damaged); one that only passes, or a part's, is not used.
            if (!sql.empty() && !sqlitePasses(rc)) fail(c, sql);
            rollback(db);
            return false;
        }
        const long long now = m_watch->version();
        std::lock_guard lock(m_mutex);
        if (m_closed || now < 0 || now != m_version) {
            if (now >= 0) m_closed = true;  // a commit came between: none later can enter
            rollback(db);
            return false;
        }
        return true;
    }

    std::shared_ptr<SqliteStateWatch> m_watch;
    std::mutex m_mutex;
    long long m_version = -1;
    bool m_closed = false;
};

}  // namespace

long long SqliteStateWatch::version() {
    std::lock_guard lock(m_mutex);
    try {
        if (!m_connection)
            m_connection =
                std::make_unique<SqliteConnection>(m_path, SqliteConnection::Mode::ReadOnly);
    } catch (const Failure&) {
        return -1;
    }
    sqlite3* db = m_connection->handle();
    sqlite3_busy_timeout(db, 0);
    SqliteStatement read = tryPrepare(db, "PRAGMA data_version");
    if (!read || sqlite3_step(read.get()) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(read.get(), 0);
}

std::unique_ptr<ReadScope<SqliteConnection>::Entry> sqliteScopeEntry(
    std::shared_ptr<SqliteStateWatch> watch) {
    return std::make_unique<SqliteEntry>(std::move(watch));
}

bool sqlitePasses(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || code == SQLITE_READONLY_ROLLBACK;
}

}  // namespace velmora::host
