/*
 * Runs one read on a worker thread that settles as Done, Failed or Cancelled under m_mutex and
 * then wakes the waiting thread. The caller ends a load through wait() or cancel(), and both join
 * the thread before they return. cancel() also overwrites an outcome that was already settled.
 */
#include "host/db/statement_load.h"

#include <chrono>

namespace velmora::host {

StatementLoad::StatementLoad(Read read, Interrupt interrupt, Hurry hurry)
    : m_read(std::move(read)),
      m_interrupt(std::move(interrupt)),
      m_hurry(std::move(hurry)),
      m_thread([this] { run(); }) {}

StatementLoad::~StatementLoad() { cancel(); }

void StatementLoad::run() {
    RecordTable rows;
    std::exception_ptr failure;
    try {
        rows = m_read();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        // Must turn false before m_read is destroyed: both hooks are called under this mutex and
        // only while it is true, so neither can reach a connection already handed back.
        m_interruptible = false;
    }
    m_read = nullptr;  // finalizes the statement and hands the connection back
    std::lock_guard lock(m_mutex);
    // A cancel request outranks both rows and a failure, which may only be the interrupt's own
    // effect.
    if (m_cancelRequested) {
        m_state = State::Cancelled;
    } else if (failure) {
        m_state = State::Failed;
        m_failure = std::move(failure);
    } else {
        m_state = State::Done;
        m_rows = std::move(rows);
    }
    m_ended.notify_all();
}

bool StatementLoad::wait() {
    {
        // While the read runs, its reader is there to hurry.
        std::lock_guard lock(m_mutex);
        if (m_hurry && m_interruptible) m_hurry();
    }
    {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [&] { return m_state != State::Running; });
    }
    if (m_thread.joinable()) m_thread.join();
    return m_state == State::Done;
}

bool StatementLoad::settledWell() {
    std::lock_guard lock(m_mutex);
    return m_state == State::Done;
}

void StatementLoad::cancel() {
    {
        std::unique_lock lock(m_mutex);
        if (m_state == State::Running) m_cancelRequested = true;
        while (m_state == State::Running) {
            if (m_interruptible && m_interrupt) m_interrupt();
            // Waiting releases the mutex, without which run() could never settle.
            m_ended.wait_for(lock, std::chrono::milliseconds(20));
        }
        m_state = State::Cancelled;
        m_failure = nullptr;
    }
    if (m_thread.joinable()) m_thread.join();
    m_rows = RecordTable();
}

bool StatementLoad::claimReport() {
    if (m_reported) return false;
    m_reported = true;
    return true;
}

}  // namespace velmora::host
