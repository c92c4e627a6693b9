#include "host/db/open_database.h"

#include <malloc.h>

#include <mutex>

#include "host/db/database_location.h"
#include "host/db/pg_database.h"
#include "host/db/sqlite_database.h"

namespace velmora::host {

namespace {

// Statements are read on threads of their own, each part of one on another, and every thread
// that allocates gets an allocator arena of its own. glibc raises its mmap threshold to the size
// of each large block freed (up to 32 MiB) and its trim threshold to twice that, so after the
// first record table has grown, tables of a few MiB come from the arenas, and each arena keeps
// up to 64 MiB free at its top when their rows have been joined and freed. Fixed thresholds
// (which also end that adjustment) give blocks of 1 MiB and more back to the system when they are
// freed, and let no arena keep more than 1 MiB at its top (README.md, "Memory of the process").
constexpr int kAllocatorThreshold = 1 << 20;

void boundFreedMemory() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, kAllocatorThreshold);
        mallopt(M_TRIM_THRESHOLD, kAllocatorThreshold);
    });
}

}  // namespace

std::shared_ptr<hostapi::Database> openDatabase(const std::string& location,
                                                DatabaseOptions options) {
    boundFreedMemory();
    DatabaseLocation where = parseDatabaseLocation(location);
    if (where.engine == DatabaseLocation::Engine::Postgres)
        return std::make_shared<PgDatabase>(where.target, options);
    return std::make_shared<SqliteDatabase>(where.target, options);
}

}  // namespace velmora::host
