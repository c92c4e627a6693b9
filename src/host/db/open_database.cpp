#include "host/db/open_database.h"

#include "host/db/database_location.h"
#include "host/db/pg_database.h"
#include "host/db/sqlite_database.h"

namespace velmora::host {

std::shared_ptr<hostapi::Database> openDatabase(const std::string& location,
                                                DatabaseOptions options) {
    DatabaseLocation where = parseDatabaseLocation(location);
    if (where.engine == DatabaseLocation::Engine::Postgres)
        return std::make_shared<PgDatabase>(where.target, options);
    return std::make_shared<SqliteDatabase>(where.target, options);
}

}  // namespace velmora::host
