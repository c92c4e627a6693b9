#pragma once
// An open SQLite database file (RAII over sqlite3*), with the host dialect's like() function
// registered: LIKE there ignores letter case for all letters, umlauts included.
// Failures are velmora::Failure (Database) with a German description and SQLite's message.

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::host {

class SqliteConnection {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };
    SqliteConnection(const std::string& path, Mode mode);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return m_db; }
    // Runs statements that return no rows.
    void exec(const std::string& sql);
    // Throws the failure for the last error: description "<what>: <SQLite's message>".
    [[noreturn]] void fail(const std::string& what) const;

private:
    sqlite3* m_db = nullptr;
};

// The connection's page cache at `kib` KiB while this lives, then at the size it had before, the
// pages beyond that given back.
class SqliteCacheSize {
public:
    SqliteCacheSize(sqlite3* db, int kib);
    ~SqliteCacheSize();
    SqliteCacheSize(const SqliteCacheSize&) = delete;
    SqliteCacheSize& operator=(const SqliteCacheSize&) = delete;

private:
    sqlite3* m_db;
    int m_before = 0;  // PRAGMA cache_size as it was (negative: in KiB); 0: left as it is
};

struct SqliteFinalize {
    void operator()(sqlite3_stmt* statement) const;
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;
// The statement prepared on `db`, or null when the engine refuses it.
SqliteStatement tryPrepare(sqlite3* db, const std::string& sql);

}  // namespace velmora::host
