/*
 * Opens and sets up one libpq session and turns its errors into Failure exceptions. Plain
 * statements go through exec; a bulk load has to run copyBegin, then copyData as often as needed,
 * then copyEnd, which collects the server's verdict on the rows.
 */
#include "host/db/pg_connection.h"

#include <libpq-fe.h>

#include "host/db/database_location.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

std::string trimmedMessage(const char* m) {
    std::string s = m ? m : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

PgConnection::PgConnection(const std::string& connection, bool readOnly) {
    m_conn = PQconnectdb(connection.c_str());
    // PQconnectdb returns null only when memory runs out; a refused connection still yields an
    // object, which holds the message and has to be finished.
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        std::string message = m_conn ? trimmedMessage(PQerrorMessage(m_conn)) : "kein Speicher";
        // The message was copied first because PQfinish frees its buffer. The destructor does not
        // run for a constructor that throws, so the handle is released here.
        PQfinish(m_conn);
        m_conn = nullptr;
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Datenbank '" + maskedLocation(connection) +
                          "' kann nicht geöffnet werden: " + message);
    }
    // The readers of results rely on these formats: pushValue in pg_database.cpp cuts a date by
    // position, and 3 extra digits let floating values be read back exactly.
    exec(std::string("SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET "
                     "extra_float_digits = 3;") +
         (readOnly ? " SET default_transaction_read_only = on;" : ""));
}

PgConnection::~PgConnection() { PQfinish(m_conn); }

void PgConnection::exec(const std::string& sql) {
    PGresult* r = PQexec(m_conn, sql.c_str());
    // PQexec stops at the first statement that fails and returns the last result, so one status
    // covers a text of several statements.
    ExecStatusType st = PQresultStatus(r);
    std::string message = trimmedMessage(PQresultErrorMessage(r));
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_COPY_IN)
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Datenbank hat die Anweisung abgelehnt: " + message);
}

void PgConnection::copyBegin(const std::string& copySql) {
    PGresult* r = PQexec(m_conn, copySql.c_str());
    ExecStatusType st = PQresultStatus(r);
    std::string message = trimmedMessage(PQresultErrorMessage(r));
    PQclear(r);
    // A statement that succeeds without starting a copy is refused too, since copyData could send
    // nothing after it.
    if (st != PGRES_COPY_IN)
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Datenbank hat COPY abgelehnt: " + message);
}

void PgConnection::copyData(const std::string& chunk) {
    if (PQputCopyData(m_conn, chunk.data(), static_cast<int>(chunk.size())) != 1)
        fail("Die Daten können nicht übertragen werden");
}

void PgConnection::copyEnd() {
    // The null argument ends the copy normally; a text there would make the server abort it.
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        fail("Die Datenübertragung kann nicht abgeschlossen werden");
    std::string message;
    bool ok = true;
    // Rows the server rejects show up here, not in copyData. Reading on until null, even after an
    // error, leaves the connection ready for the next command.
    while (PGresult* r = PQgetResult(m_conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            ok = false;
            message = trimmedMessage(PQresultErrorMessage(r));
        }
        PQclear(r);
    }
    if (!ok)
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Datenbank hat die Daten abgelehnt: " + message);
}

// Reads the connection's latest error, so it has to be called before another libpq call replaces
// that text.
void PgConnection::fail(const std::string& what) const {
    throw Failure(FailureCategory::Database, failure_number::kDatabase,
                  what + ": " + trimmedMessage(PQerrorMessage(m_conn)));
}

}  // namespace velmora::host
