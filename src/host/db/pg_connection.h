#pragma once
// An open PostgreSQL connection (RAII over PGconn*), in UTF-8, ISO dates, read-only unless asked
// otherwise. Failures are velmora::Failure (Database) with a German description and the server's
// message; the connection text in them is masked (no password ever appears).

#include <string>

struct pg_conn;
struct pg_result;

namespace velmora::host {

class PgConnection {
public:
    PgConnection(const std::string& connection, bool readOnly);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    pg_conn* handle() const { return m_conn; }
    // Runs one or more statements that return no rows.
    void exec(const std::string& sql);
    // Sends COPY data for a "COPY ... FROM STDIN" begun with exec-less copyBegin.
    void copyBegin(const std::string& copySql);
    void copyData(const std::string& chunk);
    void copyEnd();
    [[noreturn]] void fail(const std::string& what) const;

    // Whether the plans of this session's transaction are serial (pg_parallel.h: pgPlanSerially).
    bool serialPlans() const { return m_serialPlans; }
    void setSerialPlans(bool serial) { m_serialPlans = serial; }
    // A transaction began: a setting made in the one before was rolled back with it.
    void transactionBegun() { m_serialPlans = false; }

private:
    pg_conn* m_conn = nullptr;
    bool m_serialPlans = false;
};

}  // namespace velmora::host
