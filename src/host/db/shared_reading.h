#pragma once
// One reading of the rows of a FROM and WHERE for the grouped statements of a read scope opened
// together: each statement that would group those rows joins the reading the first of them opened
// while it has not started, adding its group keys to the reading's columns; the first runs it and
// hands every member its rows. The reading starts when a member's rows are waited for, another
// statement of the scope is opened (before that one leases a connection, so that a scope of one
// connection is not held by a reading that waits), or the first is read at once. What the reading
// kept (`Kept`, the engine's) answers later statements grouped by some of a member's keys.
//
// SQLite: sqlite_grouping.h (the rows grouped here); PostgreSQL: pg_grouping.h (the server's
// groups by every member's keys, summed up here).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/db/dialect_translator.h"
#include "host/db/read_plan.h"
#include "host/db/record_table.h"

namespace velmora::host {

// Two names of the dialect, letters compared without their case (ASCII only, as the engines do).
inline bool sameSqlName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The position of `name` among `names` (letter case ignored); names.size() where it is none.
inline size_t positionOfName(const std::vector<std::string>& names, const std::string& name) {
    size_t at = 0;
    while (at < names.size() && !sameSqlName(names[at], name)) ++at;
    return at;
}

// The position of each of `keys` among `columns`; nothing where one is missing.
inline std::optional<std::vector<size_t>> positionsOfNames(
    const std::vector<std::string>& keys, const std::vector<std::string>& columns) {
    std::vector<size_t> at;
    for (const std::string& key : keys) {
        at.push_back(positionOfName(columns, key));
        if (at.back() == columns.size()) return std::nullopt;
    }
    return at;
}

// Readings of this process (of either engine) that served more than one statement: for tests
// and diagnostics.
inline std::atomic<size_t>& sharedReadingCount() {
    static std::atomic<size_t> count{0};
    return count;
}
inline size_t sharedReadings() { return sharedReadingCount().load(); }
inline void countSharedReading() { ++sharedReadingCount(); }

// Later statements of this process answered from what a reading kept (the class list).
inline std::atomic<size_t>& keptGroupsAnswerCount() {
    static std::atomic<size_t> count{0};
    return count;
}
inline size_t answeredFromKeptGroups() { return keptGroupsAnswerCount().load(); }
inline void countAnswerFromKeptGroups() { ++keptGroupsAnswerCount(); }

template <class Kept>
class SharedReadings {
public:
    struct Scan {
        std::string rows;
        std::string summed;
        std::vector<std::string> columns;  // the keys of all its statements, each once
        struct Member {
            std::vector<size_t> keys;  // columns of its group keys, in their order
            std::string sql;           // the statement as the engine would read it
            StatementModel model;
        };
        std::vector<Member> members;  // [0] runs the reading
        enum class State { Open, Started, Done, Failed };
        std::mutex mutex;
        std::condition_variable settled;
        State state = State::Open;
        // Once done: per member its rows (taken by it) where the reading serves it, and what the
        // reading keeps for the scope's later statements.
        std::vector<RecordTable> results;
        Kept kept{};
        std::vector<bool> served;
        ReadPlan ran;  // how the rows were read

        // Open: no statement joins any more.
        void start() {
            std::lock_guard lock(mutex);
            if (state != State::Open) return;
            state = State::Started;
            settled.notify_all();
        }
        void done(std::vector<RecordTable> r, Kept k, std::vector<bool> to, const ReadPlan& plan) {
            std::lock_guard lock(mutex);
            results = std::move(r);
            kept = std::move(k);
            served = std::move(to);
            ran = plan;
            state = State::Done;
            settled.notify_all();
        }
        void fail() {
            std::lock_guard lock(mutex);
            if (state == State::Done) return;
            state = State::Failed;
            settled.notify_all();
        }
        // Waits, under `lock` of `mutex`, until the reading has ended or `interrupted` is set;
        // true where it is done and serves `member`.
        bool awaitServed(std::unique_lock<std::mutex>& lock, size_t member,
                         const std::atomic<bool>& interrupted) {
            while ((state == State::Open || state == State::Started) && !interrupted)
                settled.wait_for(lock, std::chrono::milliseconds(20));
            return state == State::Done && served[member];
        }
    };

    // Joins the open scan of the same rows and summed name as member `member`, or opens one
    // (member 0). Its keys are added to the scan's columns.
    std::shared_ptr<Scan> join(const std::string& rows, const std::string& summed,
                               const std::vector<std::string>& keys, const std::string& sql,
                               const StatementModel& model, size_t& member) {
        std::lock_guard lock(m_mutex);
        auto add = [&](Scan& scan) {
            typename Scan::Member m{{}, sql, model};
            for (const std::string& key : keys) {
                const size_t c = positionOfName(scan.columns, key);
                if (c == scan.columns.size()) scan.columns.push_back(key);
                m.keys.push_back(c);
            }
            member = scan.members.size();
            scan.members.push_back(std::move(m));
        };
        for (const auto& scan : m_scans) {
            if (scan->rows != rows || !sameSqlName(scan->summed, summed)) continue;
            std::lock_guard state(scan->mutex);
            if (scan->state != Scan::State::Open) continue;
            add(*scan);
            return scan;
        }
        auto scan = std::make_shared<Scan>();
        scan->rows = rows;
        scan->summed = summed;
        add(*scan);
        m_scans.push_back(scan);
        return scan;
    }

    // Starts every open scan but `except`.
    void startOpenScans(const Scan* except) {
        std::vector<std::shared_ptr<Scan>> scans;
        {
            std::lock_guard lock(m_mutex);
            scans = m_scans;
        }
        for (const auto& scan : scans) {
            if (scan.get() != except) scan->start();
        }
    }

    // A later statement's source: the member of a scan of the same rows and summed name whose
    // keys hold every one of `keys`, in a scan not failed.
    struct Taken {
        std::shared_ptr<Scan> scan;
        size_t member = 0;
    };
    std::optional<Taken> find(const std::string& rows, const std::vector<std::string>& keys,
                              const std::string& summed) const {
        std::lock_guard lock(m_mutex);
        for (const auto& scan : m_scans) {
            if (scan->rows != rows || !sameSqlName(scan->summed, summed)) continue;
            std::lock_guard state(scan->mutex);
            if (scan->state == Scan::State::Failed) continue;
            for (size_t m = 0; m < scan->members.size(); ++m) {
                bool all = true;
                for (const std::string& key : keys) {
                    bool found = false;
                    for (size_t c : scan->members[m].keys)
                        found = found || sameSqlName(key, scan->columns[c]);
                    all = all && found;
                }
                if (all) return Taken{scan, m};
            }
        }
        return std::nullopt;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Scan>> m_scans;
};

}  // namespace velmora::host
