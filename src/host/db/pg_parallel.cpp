/*
 * Tells whether a described statement returns real or double precision columns, and switches a
 * session's parallel plans off or back to the server's default.
 */
#include "host/db/pg_parallel.h"

#include <libpq-fe.h>

#include "host/db/pg_connection.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

constexpr Oid kFloat4 = 700, kFloat8 = 701;

}  // namespace

bool pgFloatingResult(const pg_result* described) {
    for (int c = 0; c < PQnfields(described); ++c) {
        if (PQftype(described, c) == kFloat4 || PQftype(described, c) == kFloat8) return true;
    }
    return false;
}

bool pgPlanSerially(PgConnection& connection, bool serial, const std::string& sql) {
    if (connection.serialPlans() == serial) return false;
    PGresult* r =
        PQexec(connection.handle(), serial ? "SET max_parallel_workers_per_gather = 0"
                                           : "SET max_parallel_workers_per_gather TO DEFAULT");
    const bool done = PQresultStatus(r) == PGRES_COMMAND_OK;
    // PQexec may return no result at all, and then only the connection has a message. It is copied
    // here because PQclear frees the result's text.
    std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(connection.handle());
    PQclear(r);
    if (!done) {
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Datenbank hat die Anweisung abgelehnt (" + sql + "): " + why);
    }
    // Set only once the server has agreed: after a refusal the flag is unchanged, so the next call
    // tries again.
    connection.setSerialPlans(serial);
    return true;
}

}  // namespace velmora::host
