#pragma once
// One prepared statement whose rows are read into a RecordTable on a thread of its own, while the
// caller goes on. The engine supplies two pieces: `Read`, run once on that thread, which steps
// the statement and returns its rows (or throws a Failure), and `Interrupt`, which another thread
// may call while Read runs to make it stop early (sqlite3_interrupt, PQcancel). Read owns the
// connection it reads from and hands it back when it returns; Interrupt is never called after
// that point, so it never reaches a connection that already serves another statement.
//
// wait() blocks until the rows are there and joins the thread. cancel() interrupts a read still
// running, joins the thread and drops the result; the destructor cancels. An interrupt that meets
// the statement just before it starts can be lost (SQLite clears it when a statement begins on an
// idle connection, PostgreSQL ignores a cancel while it waits for a command), so cancel() repeats
// it every few milliseconds until the read has ended. So no thread outlives
// its load, and a load that nobody waits for costs no more than the time it ran.
//
// All members except the thread's own work are called from one thread (the caller's).

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "host/db/record_table.h"

namespace velmora::host {

class StatementLoad {
public:
    using Read = std::function<RecordTable()>;
    using Interrupt = std::function<void()>;

    using Hurry = std::function<void()>;

    // Starts the thread. `hurry`, where given, is called when the rows are first waited for (a
    // read that waits for statements to come beside it starts then).
    StatementLoad(Read read, Interrupt interrupt, Hurry hurry = {});
    ~StatementLoad();
    StatementLoad(const StatementLoad&) = delete;
    StatementLoad& operator=(const StatementLoad&) = delete;

    // Blocks until the read has ended and joins its thread. False when it failed or was cancelled.
    bool wait();
    // After wait(): the failure of the read (null when it succeeded or was cancelled).
    std::exception_ptr failure() const { return m_failure; }
    // After a successful wait(): the rows, once.
    RecordTable takeRows() { return std::move(m_rows); }
    // True when the read has ended without a failure; never blocks.
    bool settledWell();
    // Interrupts the read if it still runs, joins the thread and drops the rows. Idempotent.
    void cancel();

    // A failure is reported once by whichever record set meets it first (this one or one opened
    // after it); the first call returns true, later calls false.
    bool claimReport();

private:
    enum class State { Running, Done, Failed, Cancelled };
    void run();

    Read m_read;
    Interrupt m_interrupt;
    Hurry m_hurry;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    State m_state = State::Running;
    bool m_interruptible = true;  // Read still owns its connection
    bool m_cancelRequested = false;
    bool m_reported = false;
    RecordTable m_rows;
    std::exception_ptr m_failure;
    std::thread m_thread;  // last: started when everything above exists
};

}  // namespace velmora::host
