#pragma once
// Opens the company database at a location: "sqlite:PATH" or a plain path (an existing SQLite
// file, opened read-only), or a PostgreSQL connection text ("postgresql://...", "postgres://...",
// libpq's key=value form). Throws velmora::Failure (Database) when it cannot be opened; the
// description never contains a password. The options say how statements run (database_options.h).

#include <memory>
#include <string>

#include "host/db/database_options.h"
#include "session/host_api.h"

namespace velmora::host {

std::shared_ptr<hostapi::Database> openDatabase(const std::string& location,
                                                DatabaseOptions options = {});

}  // namespace velmora::host
