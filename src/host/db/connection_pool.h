#pragma once
// A small, bounded set of open connections to one database, shared by the statements that run at
// the same time. A lease gives one connection to one user (the caller's thread while it prepares a
// statement, then the thread that reads its rows) and hands it back when it ends. At most `limit`
// connections exist; a request beyond them waits until a lease ends. Connections are opened on
// demand by the pool's opener, on the thread that asks for one, so a failure to open one reaches
// the caller. A lease may discard its connection (it is closed instead of being kept), for one
// whose state is no longer known. Leases may end on any thread; the pool lives as long as the
// last lease.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora::host {

template <class Connection>
class ConnectionPool : public std::enable_shared_from_this<ConnectionPool<Connection>> {
public:
    using Opener = std::function<std::unique_ptr<Connection>()>;

    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept
            : m_pool(std::move(other.m_pool)),
              m_connection(std::move(other.m_connection)),
              m_discard(other.m_discard) {}
        Lease& operator=(Lease&& other) noexcept {
            if (this != &other) {
                end();
                m_pool = std::move(other.m_pool);
                m_connection = std::move(other.m_connection);
                m_discard = other.m_discard;
            }
            return *this;
        }
        ~Lease() { end(); }

        Connection& operator*() const { return *m_connection; }
        Connection* operator->() const { return m_connection.get(); }
        explicit operator bool() const { return m_connection != nullptr; }
        // The connection is closed when the lease ends instead of being kept for the next one.
        void discard() { m_discard = true; }
        // Hands the connection back (or closes it) now.
        void end() {
            if (!m_pool) return;
            m_pool->giveBack(std::move(m_connection), m_discard);
            m_pool.reset();
        }

    private:
        friend class ConnectionPool;
        Lease(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<Connection> connection)
            : m_pool(std::move(pool)), m_connection(std::move(connection)) {}
        std::shared_ptr<ConnectionPool> m_pool;
        std::unique_ptr<Connection> m_connection;
        bool m_discard = false;
    };

    static std::shared_ptr<ConnectionPool> create(size_t limit, Opener opener,
                                                  std::unique_ptr<Connection> first = nullptr) {
        return std::shared_ptr<ConnectionPool>(
            new ConnectionPool(limit, std::move(opener), std::move(first)));
    }

    // A connection for the caller: an idle one, a new one while fewer than the limit exist, or
    // the next one handed back. Throws what the opener throws.
    Lease acquire() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_idle.empty() || m_open < m_limit; });
        return take(lock);
    }

    // A connection only if one is idle or may still be opened now; otherwise an empty lease (no
    // waiting). Throws what the opener throws.
    Lease tryAcquire() {
        std::unique_lock lock(m_mutex);
        if (m_idle.empty() && m_open >= m_limit) return Lease();
        return take(lock);
    }

    size_t limit() const { return m_limit; }
    // Connections that exist now (idle or leased).
    size_t openCount() const {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    ConnectionPool(size_t limit, Opener opener, std::unique_ptr<Connection> first)
        : m_limit(limit < 1 ? 1 : limit), m_opener(std::move(opener)) {
        if (first) {
            m_idle.push_back(std::move(first));
            m_open = 1;
        }
    }

    // With the lock held and an idle connection or room for one: that connection.
    Lease take(std::unique_lock<std::mutex>& lock) {
        if (!m_idle.empty()) {
            std::unique_ptr<Connection> c = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(this->shared_from_this(), std::move(c));
        }
        ++m_open;  // counted while it is opened, so that no other caller passes the limit
        lock.unlock();
        try {
            return Lease(this->shared_from_this(), m_opener());
        } catch (...) {
            lock.lock();
            --m_open;
            m_changed.notify_one();
            throw;
        }
    }

    void giveBack(std::unique_ptr<Connection> c, bool discard) {
        if (discard) c.reset();  // closed outside the lock
        std::lock_guard lock(m_mutex);
        if (c)
            m_idle.push_back(std::move(c));
        else
            --m_open;
        m_changed.notify_one();
    }

    const size_t m_limit;
    Opener m_opener;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Connection>> m_idle;
    size_t m_open = 0;
};

}  // namespace velmora::host
