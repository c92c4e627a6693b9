#pragma once
// Grouped statements read in parts, whatever the engine: the statement is narrowed to half-open
// ranges [lo, hi) of one of its group keys (missing values in the first part), each part is read
// on a connection and a thread of its own, and the parts' rows, each part in the statement's own
// order, are handed on one part after the other in the order of the key, or merged by the order
// where order keys come before the range key. Since every group lies wholly in one part and the
// engine compares the key in the ranges as it does in the ORDER BY, that is the statement's order.
// README.md ("Grouped statements read in parts") has the rules.
//
// This file holds what does not depend on the engine: how many parts a read may have, where the
// ranges end, and their interrupts; read_plan.h reads and joins them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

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
    friend ProcessorClaim claimProcessors(size_t most, size_t processors, size_t filesPerPart,
                                          size_t fewest);
    ProcessorClaim(size_t count, size_t files) : m_count(count), m_files(files) {}
    size_t m_count = 0;
    size_t m_files = 0;
};

// Processors the process may run on (its affinity mask), at least 1.
size_t processorsAvailable();
// The processors reads' parts are lent from: `processors`, or processorsAvailable() for 0.
size_t processorsCounted(size_t processors);
// Up to `most` processors not yet lent to other reads' parts, out of processorsCounted(processors);
// none (count 0) where fewer than two are free or fewer than `fewest` are counted (there the
// statements read side by side already fill the processors; a read that serves several
// statements at once may ask for parts on two). Each part but the first (which
// reads on the statement's own connection) also takes `filesPerPart` of the open files that
// the process may still open (filesFree()) and that no other read's parts hold: so the parts
// of all reads fit the open-file limit.
ProcessorClaim claimProcessors(size_t most, size_t processors = 0, size_t filesPerPart = 0,
                               size_t fewest = 4);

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
