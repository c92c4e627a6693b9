#pragma once
// The host database over an SQLite file: statements in the host's dialect are translated
// (dialect_translator.h), prepared at once and read whole into a MemoryRecordset, on a pooled
// read-only connection and a thread of their own (concurrent_recordset.h) unless the options say
// otherwise. Field values: INTEGER as whole numbers, REAL as floating numbers, TEXT as texts, and
// texts 'YYYY-MM-DD' of columns declared DATE as dates (day numbers). Every connection is
// read-only and gets the engine settings of README.md ("Engine settings"). A grouped statement
// ordered by plain result columns is grouped by the engine without that order and sorted in
// memory, as the engine would sort it (README.md, "Grouped statements sorted in memory").

#include <memory>
#include <string>

#include "host/db/connection_pool.h"
#include "host/db/database_options.h"
#include "host/db/dialect_translator.h"
#include "host/db/sqlite_connection.h"
#include "host/db/statement_order.h"
#include "session/host_api.h"

namespace velmora::host {

struct PreparedRead;

class SqliteDatabase : public hostapi::Database {
public:
    explicit SqliteDatabase(const std::string& path, DatabaseOptions options = {});
    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string& sql, int type = 0) override;

    // Opens a read-only connection with the engine settings of this database.
    static std::unique_ptr<SqliteConnection> openReadConnection(const std::string& path);

    // How OpenRecordset reads `sql`: as stated, grouped by the engine without its order and
    // sorted here, or that in two halves side by side (see PreparedRead in the source and
    // DatabaseOptions::sortInMemory); for tests and diagnostics.
    enum class ReadPlan { AsStated, Sorted, SortedInHalves };
    ReadPlan readPlan(const std::string& sql);

private:
    using Pool = ConnectionPool<SqliteConnection>;
    std::unique_ptr<hostapi::Recordset> open(const std::string& sql);
    std::shared_ptr<PreparedRead> prepareRead(const std::string& sql);
    bool prepareHalves(PreparedRead& job, const TranslatedStatement& translated, const std::string& loops);
    // The text the engine runs for a translated statement (with the quick rounding, quick_round.h).
    std::string engineText(const std::string& translated) const;

    DatabaseOptions m_options;
    std::shared_ptr<Pool> m_pool;
    StatementOrder m_order;
};

}  // namespace velmora::host
