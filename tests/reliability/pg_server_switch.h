#pragma once
// Stops and starts the PostgreSQL server behind a connection text (its data directory read from
// the server, its socket folder from the text), as an administrator would: pg_ctl, run as the
// server's own account when the test runs as root.

#include <string>

namespace velmora::reliability {

class PgServerSwitch {
public:
    explicit PgServerSwitch(const std::string& connection);
    ~PgServerSwitch();  // starts the server again if it is stopped
    void stop();
    void start();

private:
    void pgCtl(const std::string& arguments);
    std::string m_bin;
    std::string m_dataDir;
    std::string m_socketDir;
    bool m_stopped = false;
};

}  // namespace velmora::reliability
