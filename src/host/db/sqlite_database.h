#pragma once
// The host database over an SQLite file: statements in the host's dialect are translated
// (dialect_translator.h) and read whole into a MemoryRecordset. Field values: INTEGER as whole
// numbers, REAL as floating numbers, TEXT as texts, and texts 'YYYY-MM-DD' of columns declared
// DATE as dates (day numbers). The file is opened read-only.

#include <memory>
#include <string>

#include "host/db/sqlite_connection.h"
#include "session/host_api.h"

namespace velmora::host {

class SqliteDatabase : public hostapi::Database {
public:
    explicit SqliteDatabase(const std::string& path);
    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string& sql, int type = 0) override;

private:
    SqliteConnection m_connection;
};

}  // namespace velmora::host
