#pragma once
// The read planner of the SQLite engine: how one statement is read into a RecordTable. A grouped
// statement whose order (StatementModel::orderKeys) the rows can be sorted by in memory exactly
// as the engine would sort them is also prepared without that order and read that way, sorted
// here; where the engine then groups as it reads, the rows are read in two halves on two
// connections side by side. A grouped statement may also be read in parts by ranges of a group
// key on connections of their own (sqlite_read_parts.h, statement_parts.h), tried first. Every
// decision comes from the statement model and from SQLite's column metadata and statement counters;
// README.md ("Grouped statements sorted in memory") has the rules and their measurements.

#include <memory>
#include <string>

#include "host/db/read_scope.h"
#include "host/db/database_options.h"
#include "host/db/record_table.h"
#include "host/db/sqlite_connection.h"

namespace velmora::host {

class SqliteRead {
public:
    using Pool = ReadScope<SqliteConnection>;
    enum class Plan { AsStated, Sorted, SortedInHalves, InParts };

    // Translates `sql`, leases a connection of `scope` and prepares the statement, so that one the
    // engine refuses fails here (Failure, Database); a second connection is leased for halves
    // only when one is free.
    static std::unique_ptr<SqliteRead> prepare(const std::string& sql, std::shared_ptr<Pool> scope,
                                               const DatabaseOptions& options);
    ~SqliteRead();

    // Every row, in the statement's order; throws Failure (Database) where the engine fails.
    // Parts where a range key's sample makes more than one and processors and connections are
    // free; else sorted here, in halves where the engine groups as it reads and a second
    // connection is free; else as stated. A way whose rows the sort cannot take (a BLOB in a
    // key column) gives way to the next; rows that could tie in the sort keys are read as
    // stated, decided in prepare().
    RecordTable read();
    // The way the last read() took: the one that gave its rows (or failed).
    Plan ran() const;
    // Interrupts a read() running on another thread.
    void interrupt() const;

    struct Statements;

private:
    SqliteRead();
    std::unique_ptr<Statements> m_s;
};

}  // namespace velmora::host
