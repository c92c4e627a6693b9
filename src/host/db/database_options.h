#pragma once
// How a host database runs the statements opened on it. By default each statement is prepared at
// once on a read-only connection of a small pool and read on a thread of its own while the caller
// goes on (concurrent_recordset.h); `concurrent = false` reads every statement whole inside
// OpenRecordset on one connection, one after the other (the reference for the concurrent
// path in tests and the database benchmark). `sortInMemory = false` keeps every statement's
// ORDER BY with the engine (SQLite; see SqliteDatabase): the reference for the in-memory sort.
// `quickRound = false` leaves every ROUND to the engine (SQLite; quick_round.h): its reference.
// `groupHere = false` leaves every grouping to the engine (SQLite: sqlite_grouping.h; PostgreSQL:
// pg_grouping.h).
// `parts` bounds the parts a grouped statement is read in side by side (statement_parts.h); 1
// reads every statement in one piece: the reference for the parts.

#include <cstddef>
#include <cstdint>

namespace velmora::host {

struct DatabaseOptions {
    bool concurrent = true;
    // Connections open at most at the same time (statements and their parts read at the same time).
    size_t connections = 16;
    // A grouped statement ordered by plain result columns is grouped by the engine and sorted here.
    bool sortInMemory = true;
    // ROUND(SUM(c), n) in result columns and HAVING is worked out here where that is certain.
    bool quickRound = true;
    // A grouped statement the engine would sort to group is grouped here from the rows of its
    // FROM and WHERE (SQLite; sqlite_grouping.h); on PostgreSQL the statements opened together
    // are summed up here from one reading of the server's groups (pg_grouping.h); a later one
    // grouped by some of their keys may be answered from those groups.
    bool groupHere = true;
    // A grouped statement is read in up to this many parts by ranges of a group key, each on a
    // connection and a processor of its own, as many as are free.
    size_t parts = 8;
    // One part for every this many bytes of the company's database, so that a statement over a
    // small one is read whole; 0: as many as processors and `parts` allow (for tests).
    uint64_t bytesPerPart = 8u << 20;
    // The processors the parts are lent from; 0: those of the process's affinity mask (tests give
    // more, so that reads are made in parts on a machine of any size).
    size_t processors = 0;
};

}  // namespace velmora::host
