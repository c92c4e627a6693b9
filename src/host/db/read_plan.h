#pragma once
// How one statement is read, whatever the engine: a ReadPlan names the renderings of the statement
// that are read (the statement as stated, or narrowed to each of two hash halves or of n ranges of
// a group key), whether their rows are sorted here (read without the ORDER BY, sorted in memory
// exactly as the engine would sort them) and how the renderings' rows are joined (one after the
// other in the order of the key, or merged by the order). Each engine decides a statement's plans
// once, from the statement model and its own metadata, best first, each smaller than the one
// before, down to one that needs nothing but the statement's own connection; readByPlan() runs
// the first of them whose processors, ranges and connections it gets, decided before anything is
// read, and reads that one only. README.md ("How a statement is read") has the rules.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "host/db/record_table.h"
#include "host/db/statement_parts.h"

namespace velmora::host {

struct ReadPlan {
    enum class Split : uint8_t {
        None,       // the statement as stated (or without its order, sorted here)
        Halves,     // two halves by a hash of a whole-number group key
        KeyRanges,  // n ranges of one group key, from a sample of its values
    };
    enum class Join : uint8_t {
        None,     // one rendering
        InOrder,  // one after the other in the order of the key (the other way round descending)
        Merged,   // merged by the order the rows are sorted by
    };
    enum class Grouping : uint8_t {
        Engine,  // the engine groups
        Here,    // the renderings read the rows of the FROM and WHERE, grouped here
        Shared,  // from the groups another statement of the read scope made here
    };
    Split split = Split::None;
    size_t renderings = 1;  // how many are read, side by side
    bool sortedHere = false;
    Join join = Join::None;
    Grouping grouping = Grouping::Engine;

    bool operator==(const ReadPlan&) const = default;

    static ReadPlan asStated() { return {}; }
    static ReadPlan sorted() { return {Split::None, 1, true, Join::None}; }
    static ReadPlan inHalves() { return {Split::Halves, 2, true, Join::Merged}; }
    // Up to `most` parts by key ranges: how many is decided when the plan runs.
    static ReadPlan inParts(size_t most, bool sortedHere, Join join,
                            Grouping grouping = Grouping::Engine) {
        return {Split::KeyRanges, most, sortedHere, join, grouping};
    }
    static ReadPlan groupedHere() { return {Split::None, 1, true, Join::None, Grouping::Here}; }
    static ReadPlan fromSharedGroups() {
        return {Split::None, 0, true, Join::None, Grouping::Shared};
    }
};

// "in 4 parts, sorted here, merged", "sorted here", "as stated", "grouped here", "in 4 parts,
// grouped here, in order", "from shared groups": for labels and test messages.
std::string describe(const ReadPlan& plan);
std::ostream& operator<<(std::ostream& os, const ReadPlan& plan);

// What an engine gives readByPlan() for one statement. Rendering 0 is read on the statement's
// own connection, the others each on a connection of its own, leased when the plan runs.
class RenderingReader {
public:
    virtual ~RenderingReader() = default;
    // Key ranges: chooses the ranges of the first range key whose sample gives more than one of
    // up to `most` parts; their number (1: none).
    virtual size_t chooseRanges(size_t most) = 0;
    // How the parts of the ranges chosen last are joined: in order where no order key comes
    // before their key, else merged (or in order where the engine has found those keys to hold
    // one value).
    virtual ReadPlan::Join rangesJoin() const = 0;
    // Leases a connection for rendering `index` (1 ..) now; false where none is to be had.
    virtual bool leaseConnection(size_t index) = 0;
    // Prepares rendering `index` of `plan` (the ranges chosen last); false where it cannot be.
    virtual bool prepareRendering(const ReadPlan& plan, size_t index) = 0;
    // Every row of rendering `index` of `plan`, sorted here where the plan says.
    virtual RecordTable readRendering(const ReadPlan& plan, size_t index) = 0;
    // Stops rendering `index`, from another thread.
    virtual void interruptRendering(size_t index) = 0;
    // The order the rows are sorted here and merged by.
    virtual const std::vector<RecordTable::OrderColumn>& order() const = 0;
    // Of the range key chosen: its direction, and the result columns of the order keys before it
    // that the engine has found to hold one value in its table (joined in order, they are checked
    // on the rows).
    virtual bool descending() const = 0;
    virtual const std::vector<size_t>& leadingColumns() const = 0;
};

struct PlanLimits {
    size_t processors = 0;        // DatabaseOptions::processors
    size_t filesPerPart = 0;      // open files a part's connection may take
    size_t fewestProcessors = 4;  // counted, for parts at all (keyranges::claimProcessors)
};

// Reads the statement by the first of `plans` (best first; the last needs nothing but the
// statement's own connection) that can be had, and sets `ran` to it as it ran (with the number of
// its renderings). Key ranges claim processors (keyranges::claimProcessors) and choose their
// ranges for them, then lease a connection for each part but the first; where fewer connections
// are to be had, the ranges are chosen again for those; a plan of other renderings leases its
// connections likewise. A plan that does not get what it needs, or one of whose renderings
// cannot be prepared, gives way to the next before anything is read. The renderings are read
// side by side (readSideBySide) and joined as the plan says. Parts joined in order whose leading
// columns turn out to hold more than one value after all (a value an outer join leaves missing
// beside the one of the table) are the one case read again, by the next plan (the SQLite reader
// reads rows it cannot group here after all by the engine: sqlite_grouping.h).
RecordTable readByPlan(RenderingReader& reader, const std::vector<ReadPlan>& plans,
                       const PlanLimits& limits, keyranges::PartInterrupts& interrupts,
                       ReadPlan& ran);

// Runs read(0) .. read(n - 1) side by side (read(0) on the caller's thread) and returns their
// results in that order. Where one throws, interrupt() is called for the others' sake, every
// thread is joined and the failure that came first is rethrown: the cause, not the interrupt a
// sibling met because of it.
std::vector<RecordTable> readSideBySide(size_t n, const std::function<RecordTable(size_t)>& read,
                                        const std::function<void()>& interrupt);

// Reads of this process whose rows came from parts by key ranges: for tests and diagnostics.
size_t readsInParts();

}  // namespace velmora::host
