#pragma once
// Grouped statements read in parts, whatever the engine: the statement is narrowed to half-open
// ranges [lo, hi) of one of its group keys (missing values in the first part), each part is read
// on a connection and a thread of its own, and the parts' rows, each part in the statement's own
// order, are handed on one part after the other in the order of the key. Since every group lies
// wholly in one part and the engine compares the key in the ranges as it does in the ORDER BY,
// that is the statement's order wherever the order keys before the range key hold one value in
// every row (checked on the rows). README.md ("Grouped statements read in parts") has the rules.
//
// This file holds what does not depend on the engine: how many parts a read may have, where the
// ranges end, the reading side by side and the joining of the parts.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/db/record_table.h"

namespace velmora::host::keyranges {

// A name the statement may use unquoted: ASCII letters, digits and '_', not beginning with a digit.
bool plainIdentifier(const std::string& name);
// The one of `count` result columns whose columnName(c) is `name` (ASCII letter case ignored, as
// the engines resolve an ORDER BY name against the result's names first), or -1.
int onlyColumnNamed(int count, const std::function<const char*(int)>& columnName,
                    const std::string& name);

// Processors lent to the parts of reads, across the process, and the open files the parts'
// connections may take. A claim holds them for one read.
class ProcessorClaim {
public:
    ProcessorClaim() = default;
    ProcessorClaim(ProcessorClaim&& other) noexcept
        : m_count(other.m_count), m_files(other.m_files) {
        other.m_count = 0;
        other.m_files = 0;
    }
    ProcessorClaim& operator=(ProcessorClaim&&) = delete;
    ~ProcessorClaim();
    size_t count() const { return m_count; }

private:
    friend ProcessorClaim claimProcessors(size_t most, size_t processors, size_t filesPerPart);
    ProcessorClaim(size_t count, size_t files) : m_count(count), m_files(files) {}
    size_t m_count = 0;
    size_t m_files = 0;
};

// Processors the process may run on (its affinity mask), at least 1.
size_t processorsAvailable();
// The processors reads' parts are lent from: `processors`, or processorsAvailable() for 0.
size_t processorsCounted(size_t processors);
// Up to `most` processors not yet lent to other reads' parts, out of processorsCounted(processors);
// none (count 0) where fewer than two are free or fewer than four are counted (there the
// statements read side by side already fill the processors). Each part but the first (which
// reads on the statement's own connection) also takes `filesPerPart` of the open files that
// the process may still open (filesFree()) and that no other read's parts hold: so the parts
// of all reads fit the open-file limit.
ProcessorClaim claimProcessors(size_t most, size_t processors = 0, size_t filesPerPart = 0);

// Open files the process may still open for parts: its open-file limit (RLIMIT_NOFILE) less the
// files open now (/proc/self/fd) and kFilesKept for the rest of the run (the workbook, its
// temporary files, the log, the statements' own connections' temporary files).
inline constexpr size_t kFilesKept = 16;
size_t filesFree();

// Of `most` parts, those worth their cost for a database of `bytes`: one for every `bytesPerPart`
// (a statement over a small company database is over before parts would have begun); all of
// them for a `bytesPerPart` of 0.
size_t partsForSize(size_t most, uint64_t bytes, uint64_t bytesPerPart);

// The distinct key values of a sample in the engine's order, with how often each was seen: the
// indices of the values that begin parts 2 .. n, so that each part holds about as many as the
// others. Fewer where the sample has too few distinct values; none for one part.
std::vector<size_t> rangeStarts(const std::vector<uint64_t>& counts, size_t parts);

// Runs read(0) .. read(n - 1) side by side (read(0) on the caller's thread) and returns their
// results in that order. Where one throws, interrupt() is called for the others' sake, every
// thread is joined and the failure that came first is rethrown: the cause, not the interrupt a
// sibling met because of it.
std::vector<std::optional<RecordTable>> readSideBySide(
    size_t n, const std::function<std::optional<RecordTable>(size_t)>& read,
    const std::function<void()>& interrupt);

// The parts' rows one part after the other: in part order, or the other way round where the key
// is descending in the statement's order. Nothing when a part is missing or a column of `leading`
// (the order keys before the range key) holds more than one value across the rows.
std::optional<RecordTable> joinParts(std::vector<std::optional<RecordTable>> parts,
                                     const std::vector<size_t>& leading, bool descending);

class PartInterrupts;

// What an engine gives the reading of one statement in parts (sqlite_read_plan.cpp,
// pg_database.cpp, over sqlite_read_parts.h and pg_read_parts.h); readInParts() runs it. Part 0
// is read on the statement's own connection.
class PartReader {
public:
    virtual ~PartReader() = default;
    // Chooses the ranges of the first range key whose sample gives more than one of up to
    // `parts` parts; their number (1: none).
    virtual size_t chooseRanges(size_t parts) = 0;
    // Leases a connection for part `index` (1 ..) now; false where none is to be had.
    virtual bool leaseConnection(size_t index) = 0;
    // Prepares part `index` of the ranges chosen last; false where it cannot be.
    virtual bool preparePart(size_t index) = 0;
    // Reads part `index`; nothing where its rows cannot be joined (what the sort cannot take).
    virtual std::optional<RecordTable> readPart(size_t index) = 0;
    // Stops part `index`, from another thread.
    virtual void interruptPart(size_t index) = 0;
    // Of the range key chosen: the result columns of the order keys before it, its direction.
    virtual const std::vector<size_t>& leadingColumns() const = 0;
    virtual bool descending() const = 0;
};

// The statement of `reader` in parts: processors claimed (claimProcessors, up to `most`), the
// ranges chosen, a connection leased for each part but the first; where fewer connections are
// to be had than ranges, the ranges are chosen again for those (before anything is read), and
// with fewer than two nothing is read. Each part is prepared, its interrupt registered in
// `interrupts`, all read side by side (readSideBySide) and joined (joinParts). Nothing where no
// parts are made or their rows do not make the statement's order; the read is then whole.
std::optional<RecordTable> readInParts(PartReader& reader, size_t most, size_t processors,
                                       size_t filesPerPart, PartInterrupts& interrupts);

// Reads of this process whose rows joinParts has made from parts: for tests and diagnostics.
size_t readsJoined();

// Where the parts of one read stand, for interrupting them from another thread: each part's
// interrupt is registered while its statement may run, and one that comes after interrupt() was
// called is interrupted at once.
class PartInterrupts {
public:
    void add(std::function<void()> interrupt);
    void clear();
    void interruptAll();

    // Clears the registrations when it goes: declared after the parts' connections, so that no
    // interrupt reaches a connection that went back to its pool.
    struct ClearOnExit {
        PartInterrupts& interrupts;
        ~ClearOnExit() { interrupts.clear(); }
    };

private:
    mutable std::mutex m_mutex;
    std::vector<std::function<void()>> m_interrupts;
    bool m_interrupted = false;
};

}  // namespace velmora::host::keyranges
