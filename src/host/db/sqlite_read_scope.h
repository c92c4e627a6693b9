#pragma once
// How an SQLite connection enters the state of a read scope (read_scope.h). The library has no
// snapshot to hand from one connection to another, so the state is the first connection's read
// transaction, and another connection enters it only where no commit came between: a watching
// connection of its own reads `PRAGMA data_version` (which changes with every commit of another
// connection) before and after the first connection began its transaction, and again after each
// later one began. Where the value has stayed, no commit came between and both transactions read
// the same state; where it has not, the later connection is not used (nor any after it). In the
// rollback journal the read transactions of the scope hold their shared locks until it ends, so
// no writer commits meanwhile; a later connection there does not wait for a lock (a writer that
// waits for the scope's locks would wait for it in turn), and is not used when it would.
//
// Conditions that pass are waited out at the start of the first transaction, up to 5 s: a busy
// file (the busy timeout) and a hot journal that a read-only connection cannot roll back
// (SQLITE_READONLY_ROLLBACK, until the writer's connection has).

#include <memory>
#include <mutex>
#include <string>

#include "host/db/read_scope.h"
#include "host/db/sqlite_connection.h"

namespace velmora::host {

// The watching connection of one database file, opened when first asked.
class SqliteStateWatch {
public:
    explicit SqliteStateWatch(std::string path) : m_path(std::move(path)) {}
    // `PRAGMA data_version` of the watching connection; -1 where it cannot be read now.
    long long version();

private:
    std::mutex m_mutex;
    std::string m_path;
    std::unique_ptr<SqliteConnection> m_connection;
};

std::unique_ptr<ReadScope<SqliteConnection>::Entry> sqliteScopeEntry(
    std::shared_ptr<SqliteStateWatch> watch);

// Whether an SQLite result code is a condition that passes (busy, a hot journal met read-only).
bool sqlitePasses(int code);

}  // namespace velmora::host
