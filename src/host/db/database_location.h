#pragma once
// Where a company database is: "sqlite:PATH" or a plain path (an SQLite file), or a PostgreSQL
// connection text ("postgresql://...", "postgres://..." or libpq's key=value form). The masked
// form hides a password in either PostgreSQL form; it is the only form that messages show.

#include <string>

namespace velmora::host {

struct DatabaseLocation {
    enum class Engine { Sqlite, Postgres } engine = Engine::Sqlite;
    std::string target;  // the file path, or the connection text as given
};

DatabaseLocation parseDatabaseLocation(const std::string& location);

// The location with every password replaced by "***".
std::string maskedLocation(const std::string& location);

}  // namespace velmora::host
