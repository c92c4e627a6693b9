#pragma once
// The read planner of the SQLite engine: the plans (read_plan.h) by which one statement can be
// read into a RecordTable, decided once when the statement is prepared from the statement model
// and SQLite's column metadata and compiled programs. A grouped statement whose order
// (StatementModel::orderKeys) the rows can be sorted by in memory exactly as the engine would sort
// them is also prepared without that order, to be read that way and sorted here; where the
// engine then groups as it reads, it can be read in two halves side by side; and a grouped
// statement can be read in parts by ranges of a group key (sqlite_read_parts.h). README.md
// ("Grouped statements sorted in memory", "Grouped statements read in parts") has the rules and
// their measurements.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/db/read_plan.h"
#include "host/db/read_scope.h"
#include "host/db/database_options.h"
#include "host/db/record_table.h"
#include "host/db/sqlite_connection.h"

namespace velmora::host {

class SqliteRead {
public:
    using Pool = ReadScope<SqliteConnection>;

    // Translates `sql`, leases a connection of `scope`, prepares the statement, so that one the
    // engine refuses fails here (Failure, Database), and decides its plans; the connections of
    // the other renderings are leased only when they are read.
    static std::unique_ptr<SqliteRead> prepare(const std::string& sql, std::shared_ptr<Pool> scope,
                                               const DatabaseOptions& options);
    ~SqliteRead();

    // Every row, in the statement's order, by the best of its plans that processors and
    // connections can be had for now; throws Failure (Database) where the engine fails.
    RecordTable read();
    // The plan the last read() ran by (with the number of its renderings).
    const ReadPlan& ran() const;
    // Interrupts a read() running on another thread.
    void interrupt() const;
    // read() runs on a thread of its own: a reading of rows that this statement runs for
    // statements of the scope waits until one of them reads, another statement is opened or
    // hurry() is called.
    void waitForCompanions();
    // The rows are waited for: such a reading starts now.
    void hurry() const;

    struct Statements;

private:
    SqliteRead();
    // The rows from the groups an earlier statement of the scope made here, once it has made
    // them; nothing where it could not or they do not decide every group.
    std::optional<RecordTable> fromSharedGroups();
    // The reading of rows shared with other statements: run by this one (member 0), or waited
    // for; nothing where the statement is read by the engine instead.
    std::optional<RecordTable> runScan(uint64_t databaseBytes);
    std::optional<RecordTable> fromScan();
    // The plans grouped here, or the others, each in parts for `statements` statements and sized
    // for a database of `bytes`.
    std::vector<ReadPlan> sizedPlans(bool groupedHere, size_t statements, uint64_t bytes) const;
    std::unique_ptr<Statements> m_s;
};

}  // namespace velmora::host
