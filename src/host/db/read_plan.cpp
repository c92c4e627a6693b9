/*
 * Runs one statement by the first plan that can be had. For each plan it claims processors,
 * chooses ranges, leases connections and prepares renderings as the plan needs, and turns to the
 * next plan when one of these falls short. Only then are rows read, a single rendering directly
 * and several on one thread each, and joined into one table. A join that finds the rows unfit for
 * appending also gives way to the next plan. An atomic counter shared by the process records the
 * reads joined from key ranges.
 */
#include "host/db/read_plan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace velmora::host {
namespace {

std::atomic<size_t> g_inParts{0};

// The renderings' rows as one table, as `plan` joins them; nothing where parts joined in order
// have leading columns of more than one value.
std::optional<RecordTable> joined(std::vector<RecordTable> parts, const ReadPlan& plan,
                                  const RenderingReader& reader) {
    if (plan.split == ReadPlan::Split::KeyRanges && reader.descending())
        std::reverse(parts.begin(), parts.end());
    if (plan.join == ReadPlan::Join::InOrder) {
        // The leading order keys must hold one value everywhere: then the range key decides.
        const RecordTable* first = nullptr;
        for (const auto& part : parts) {
            if (!first && part.rowCount() > 0) first = &part;
        }
        // Leading values 1, 2 in each of two parts would be appended as 1, 2, 1, 2, which is out
        // of order, so one differing cell rejects the join. Empty parts have no say.
        for (size_t column : reader.leadingColumns()) {
            if (!first) break;
            const RecordTable::CellKey one = first->cellKey(column, 0);
            for (const auto& part : parts) {
                for (size_t row = 0; row < part.rowCount(); ++row) {
                    if (!(part.cellKey(column, row) == one)) return std::nullopt;
                }
            }
        }
    }
    RecordTable rows = std::move(parts.front());
    // Each entry is the row count after one part, so parts of 3, 0 and 2 rows give 3, 3, 5, the
    // bounds of the sorted runs to merge.
    std::vector<size_t> runEnds{rows.rowCount()};
    for (size_t i = 1; i < parts.size(); ++i) {
        rows.appendRows(parts[i]);
        parts[i] = RecordTable();
        runEnds.push_back(rows.rowCount());
    }
    if (plan.join == ReadPlan::Join::Merged) rows.mergeRuns(runEnds, reader.order());
    rows.shrink();
    return rows;
}

}  // namespace

std::string describe(const ReadPlan& plan) {
    std::string s;
    if (plan.grouping == ReadPlan::Grouping::Shared) return "from shared groups";
    const bool here = plan.grouping == ReadPlan::Grouping::Here;
    switch (plan.split) {
        case ReadPlan::Split::None:
            return here ? "grouped here" : plan.sortedHere ? "sorted here" : "as stated";
        case ReadPlan::Split::Halves:
            s = "in " + std::to_string(plan.renderings) + " halves";
            break;
        case ReadPlan::Split::KeyRanges:
            s = "in " + std::to_string(plan.renderings) + " parts";
            break;
    }
    // Grouping is tested first because a plan grouped here may have sortedHere set too.
    if (here)
        s += ", grouped here";
    else if (plan.sortedHere)
        s += ", sorted here";
    s += plan.join == ReadPlan::Join::Merged ? ", merged" : ", in order";
    return s;
}

std::ostream& operator<<(std::ostream& os, const ReadPlan& plan) { return os << describe(plan); }

RecordTable readByPlan(RenderingReader& reader, const std::vector<ReadPlan>& plans,
                       const PlanLimits& limits, keyranges::PartInterrupts& interrupts,
                       ReadPlan& ran) {
    // A copy, since the number of renderings and the join are settled below.
    for (ReadPlan plan : plans) {
        const bool inParts = plan.split == ReadPlan::Split::KeyRanges;
        // Held until the parts are read.
        const keyranges::ProcessorClaim claim =
            inParts ? keyranges::claimProcessors(plan.renderings, limits.processors,
                                                 limits.filesPerPart, limits.fewestProcessors)
                    : keyranges::ProcessorClaim();
        if (inParts) {
            plan.renderings = claim.count() < 2 ? 1 : reader.chooseRanges(claim.count());
            if (plan.renderings < 2) continue;
        }
        // Starts at 1 because rendering 0 uses the statement's own connection. If 4 are wanted and
        // the lease for index 3 fails, leased stays 3, the number that can run.
        size_t leased = 1;
        while (leased < plan.renderings && reader.leaseConnection(leased)) ++leased;
        if (leased < plan.renderings) {
            // Fewer connections than ranges: fewer ranges, decided before anything is read.
            if (plan.split != ReadPlan::Split::KeyRanges || leased < 2) continue;
            plan.renderings = reader.chooseRanges(leased);
            if (plan.renderings < 2) continue;
        }
        // Asked only after the last chooseRanges, because the answer depends on the key that call
        // chose.
        if (plan.split == ReadPlan::Split::KeyRanges) plan.join = reader.rangesJoin();
        keyranges::PartInterrupts::ClearOnExit forget{interrupts};
        bool prepared = true;
        for (size_t i = 0; i < plan.renderings && prepared; ++i) {
            prepared = reader.prepareRendering(plan, i);
            if (prepared && i) interrupts.add([&reader, i] { reader.interruptRendering(i); });
        }
        if (!prepared) continue;
        // Set before reading, so the caller has the plan even when the read throws.
        ran = plan;
        if (plan.renderings == 1) return reader.readRendering(plan, 0);
        std::vector<RecordTable> rows = readSideBySide(
            plan.renderings, [&](size_t i) { return reader.readRendering(plan, i); },
            [&] {
                // Rendering 0 was not added to interrupts above, so it is stopped separately.
                reader.interruptRendering(0);
                interrupts.interruptAll();
            });
        if (auto all = joined(std::move(rows), plan, reader)) {
            if (plan.split == ReadPlan::Split::KeyRanges) ++g_inParts;
            return std::move(*all);
        }
    }
    // No plan could be had (the last, the statement as prepared, always can): as stated.
    ran = ReadPlan::asStated();
    return reader.readRendering(ran, 0);
}

std::vector<RecordTable> readSideBySide(size_t n, const std::function<RecordTable(size_t)>& read,
                                        const std::function<void()>& interrupt) {
    std::vector<RecordTable> results(n);
    // The first failure in time is the cause; the others' may be the interrupts it made.
    std::mutex failed;
    std::exception_ptr cause;
    auto run = [&](size_t i) {
        try {
            results[i] = read(i);
        } catch (...) {
            {
                std::lock_guard lock(failed);
                if (!cause) cause = std::current_exception();
            }
            // Called after the lock is released, and possibly by several failing threads at once,
            // so interrupt must bear repeated and concurrent calls.
            interrupt();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(n);
    try {
        for (size_t i = 1; i < n; ++i) threads.emplace_back(run, i);
    } catch (...) {
        // No thread to be had: the parts that run are stopped, and the read fails as it would.
        interrupt();
        // Destroying a joinable std::thread would terminate the process, and the threads use this
        // function's locals.
        for (auto& t : threads) t.join();
        throw;
    }
    if (n > 0) run(0);
    for (auto& t : threads) t.join();
    // Read without the lock because every thread that could set it has been joined.
    if (cause) std::rethrow_exception(cause);
    return results;
}

size_t readsInParts() { return g_inParts.load(); }

}  // namespace velmora::host
