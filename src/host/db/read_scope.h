#pragma once
// One committed state for the statements read together. Every statement opened while a record
// set of the database is still open belongs to the same scope (an export opens its main and
// class-amount statements together and its class list while both are open), and each of their
// connections, parts included, reads in a read transaction of the one state the scope's first
// connection began: connections are leased from the scope, which keeps those handed back in their
// transaction for the scope's next statements and ends the transactions when the scope goes (its
// last record set closed, its last lease ended).
//
// How a connection enters the scope's state is the engine's (`Entry`): PostgreSQL imports a
// snapshot that a connection of the scope's own exported (REPEATABLE READ), so any connection may
// enter at any time; SQLite has no such snapshot here, so a connection enters only where no
// commit came between the first connection's read transaction and its own (README.md, "One
// state per export"). A connection that cannot enter now is no part of the scope: a part is
// then not made, and a statement waits for a connection of the scope to come back.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/db/connection_pool.h"

namespace velmora::host {

template <class Connection>
class ReadScope : public std::enable_shared_from_this<ReadScope<Connection>> {
public:
    using Pool = ConnectionPool<Connection>;

    // How a connection of the engine enters and leaves the scope's state.
    class Entry {
    public:
        virtual ~Entry() = default;
        // Begins a read transaction of the scope's state on `c`; `first` for the scope's first
        // connection, whose transaction gives the state. False where the state cannot be had on
        // `c` now (never for the first); throws a Failure naming `sql` where the engine fails.
        virtual bool enter(Connection& c, bool first, const std::string& sql) = 0;
        // Whether `c` is still in its read transaction of the scope's state.
        virtual bool inState(Connection& c) = 0;
        // Whether `c` is still sound (a connection that is not is closed, not kept).
        virtual bool sound(Connection& c) = 0;
        // Ends the read transaction of `c`.
        virtual void leave(Connection& c) = 0;
        // `c` is handed back and stays open unused until a statement asks for it: what it kept
        // for the statement it served may go (SQLite's page cache).
        virtual void rest(Connection&) {}
    };

    // One connection of the scope for one user; handed back to the scope when it ends.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&& other) noexcept {
            if (this != &other) {
                end();
                m_scope = std::move(other.m_scope);
                m_lease = std::move(other.m_lease);
                m_discard = other.m_discard;
            }
            return *this;
        }
        ~Lease() { end(); }

        Connection& operator*() const { return *m_lease; }
        Connection* operator->() const { return m_lease.operator->(); }
        explicit operator bool() const { return static_cast<bool>(m_lease); }
        // The connection is closed when the lease ends instead of being kept.
        void discard() { m_discard = true; }
        void end() {
            if (!m_scope) return;
            std::shared_ptr<ReadScope> scope = std::move(m_scope);
            scope->giveBack(std::move(m_lease), m_discard);
        }

    private:
        friend class ReadScope;
        Lease(std::shared_ptr<ReadScope> scope, typename Pool::Lease lease)
            : m_scope(std::move(scope)), m_lease(std::move(lease)) {}
        std::shared_ptr<ReadScope> m_scope;
        typename Pool::Lease m_lease;
        bool m_discard = false;
    };

    static std::shared_ptr<ReadScope> create(std::shared_ptr<Pool> pool,
                                             std::unique_ptr<Entry> entry) {
        return std::shared_ptr<ReadScope>(new ReadScope(std::move(pool), std::move(entry)));
    }

    ~ReadScope() {
        for (auto& lease : m_idle) endTransaction(lease);
    }

    // A connection in the scope's state for the statement `sql`: one of the scope handed back,
    // a connection of the pool that enters the state, or the next one of the scope handed back.
    // Throws the entry's failure; a connection lost on the way is replaced, as many times as the
    // pool has connections.
    Lease acquire(const std::string& sql) {
        std::unique_lock lock(m_mutex);
        for (size_t lost = 0;;) {
            if (!m_idle.empty()) return takeIdle(lock);
            const bool first = !m_begun;
            if (!first && !m_entered) {
                // The first connection is still entering: its state is the one to enter.
                m_changed.wait_for(lock, std::chrono::milliseconds(20));
                continue;
            }
            {
                m_begun = true;
                lock.unlock();
                typename Pool::Lease c;
                try {
                    c = first ? m_pool->acquire() : m_pool->tryAcquire();
                } catch (...) {
                    lock.lock();
                    if (first) {
                        m_begun = false;
                        m_changed.notify_all();
                    }
                    throw;
                }
                if (c) {
                    try {
                        if (m_entry->enter(*c, first, sql)) {
                            if (first) {
                                std::lock_guard hold(m_mutex);
                                m_entered = true;
                                m_changed.notify_all();
                            }
                            return entered(std::move(c));
                        }
                    } catch (...) {
                        const bool sound = m_entry->sound(*c);
                        if (!sound) c.discard();
                        endTransaction(c);
                        c.end();
                        lock.lock();
                        if (first) {
                            m_begun = false;
                            m_changed.notify_all();
                        }
                        if (sound || ++lost > m_pool->limit()) throw;
                        continue;
                    }
                    endTransaction(c);
                }
                lock.lock();
                if (first) {
                    m_begun = false;  // not entered: the next try is the first again
                    m_changed.notify_all();
                }
                if (!m_idle.empty()) continue;
            }
            // The scope's connections are all at work: the next one handed back (or, should the
            // pool have room again, another try to enter).
            m_changed.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    // A connection in the scope's state only if one of the scope is idle or one of the pool is
    // idle or may be opened and enters the state now; otherwise an empty lease (no waiting).
    Lease tryAcquire() {
        std::unique_lock lock(m_mutex);
        if (!m_idle.empty()) return takeIdle(lock);
        if (!m_entered) return Lease();
        lock.unlock();
        typename Pool::Lease c;
        try {
            c = m_pool->tryAcquire();
            if (c && m_entry->enter(*c, false, std::string())) return entered(std::move(c));
        } catch (...) {
            // No connection to be had now: the caller does without.
        }
        if (c) {
            if (!m_entry->sound(*c)) c.discard();
            endTransaction(c);
        }
        return Lease();
    }

    size_t limit() const { return m_pool->limit(); }

    // What the scope's statements leave for one another, made by the first that asks and kept
    // while the scope lasts: one object per scope, of the engine's type `T` (SQLite: the groups
    // made here, sqlite_grouping.h).
    template <class T>
    std::shared_ptr<T> shared() {
        std::lock_guard lock(m_sharedMutex);
        if (!m_shared) m_shared = std::make_shared<T>();
        return std::static_pointer_cast<T>(m_shared);
    }

private:
    ReadScope(std::shared_ptr<Pool> pool, std::unique_ptr<Entry> entry)
        : m_pool(std::move(pool)), m_entry(std::move(entry)) {}

    Lease takeIdle(std::unique_lock<std::mutex>&) {
        typename Pool::Lease c = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(this->shared_from_this(), std::move(c));
    }

    Lease entered(typename Pool::Lease c) { return Lease(this->shared_from_this(), std::move(c)); }

    void endTransaction(typename Pool::Lease& c) {
        if (!c) return;
        try {
            m_entry->leave(*c);
        } catch (...) {}
        // A connection whose transaction did not end is not handed to anyone else.
        if (m_entry->inState(*c) || !m_entry->sound(*c)) c.discard();
    }

    void giveBack(typename Pool::Lease c, bool discard) {
        if (!c) return;
        if (!discard) m_entry->rest(*c);
        if (!discard && m_entry->sound(*c) && m_entry->inState(*c)) {
            std::lock_guard lock(m_mutex);
            m_idle.push_back(std::move(c));
            m_changed.notify_all();
            return;
        }
        if (discard) c.discard();
        endTransaction(c);
        c.end();
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }

    std::shared_ptr<Pool> m_pool;
    std::unique_ptr<Entry> m_entry;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<typename Pool::Lease> m_idle;
    bool m_begun = false;    // the first connection has been asked for
    bool m_entered = false;  // and has entered: its state is the scope's
    std::mutex m_sharedMutex;
    std::shared_ptr<void> m_shared;
};

}  // namespace velmora::host

namespace velmora::host {

// The scope of a database's statements: the one its open record sets hold, or a new one when
// none is open. Each record set holds its scope until it is closed.
template <class Connection>
class CurrentReadScope {
public:
    using Scope = ReadScope<Connection>;

    template <class MakeEntry>
    std::shared_ptr<Scope> get(const std::shared_ptr<typename Scope::Pool>& pool,
                               MakeEntry&& makeEntry) {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Scope> scope = m_scope.lock();
        if (!scope) {
            scope = Scope::create(pool, makeEntry());
            m_scope = scope;
        }
        return scope;
    }

private:
    std::mutex m_mutex;
    std::weak_ptr<Scope> m_scope;
};

}  // namespace velmora::host
