#pragma once
// The host database on a PostgreSQL server: statements in the host's dialect are translated
// (dialect_translator.h) and streamed row by row into a MemoryRecordset. Field values: integer
// types as whole numbers, NUMERIC and floating types as floating numbers, DATE as dates (day
// numbers), boolean as Booleans, everything else as text. The session is read-only.

#include <memory>
#include <string>

#include "host/db/pg_connection.h"
#include "session/host_api.h"

namespace velmora::host {

class PgDatabase : public hostapi::Database {
public:
    explicit PgDatabase(const std::string& connection);
    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string& sql, int type = 0) override;

private:
    PgConnection m_connection;
};

}  // namespace velmora::host
