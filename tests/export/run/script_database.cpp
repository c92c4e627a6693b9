/*
 * Stands in for the database by answering statements from the tables a test has put in results,
 * matched by their exact text. OpenRecordset builds a new in-memory record set for each call and
 * wraps it so that closing it is noted in the database that opened it. The record sets refer back
 * to that database, so it must outlive them.
 */
#include "script_database.h"

#include "host/db/memory_recordset.h"
#include "host/db/record_table.h"
#include "session/failure.h"
#include "test_support/forwarding_recordset.h"

namespace velmora::testing {
namespace {

// Forwards to the record set and tells the database when it is closed.
class Tracked : public ForwardingRecordset {
public:
    Tracked(std::unique_ptr<hostapi::Recordset> inner, ScriptDatabase& db, std::string sql)
        : ForwardingRecordset(std::move(inner)), m_db(db), m_sql(std::move(sql)) {}
    void CloseMe() override {
        // Noted once per CloseMe call, so a record set closed twice appears twice.
        m_db.closed.push_back(m_sql);
        ForwardingRecordset::CloseMe();
    }

private:
    ScriptDatabase& m_db;
    std::string m_sql;
};

}  // namespace

std::unique_ptr<hostapi::Recordset> memoryRecordset(const Table& t) {
    host::RecordTable table;
    for (const auto& c : t.columns) table.addColumn(c);
    for (const auto& row : t.rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            const Value& v = row[c];
            switch (v.kind()) {
                case Value::Kind::Null:
                    table.pushNull(c);
                    break;
                case Value::Kind::Integer:
                    table.pushInteger(c, v.integer());
                    break;
                case Value::Kind::Double:
                    table.pushDouble(c, v.real());
                    break;
                default:
                    // Kinds other than null, integer and double are stored as their text.
                    table.pushText(c, v.toText());
                    break;
            }
        }
        table.endRow();
    }
    return std::make_unique<host::MemoryRecordset>(std::move(table));
}

std::unique_ptr<hostapi::Recordset> ScriptDatabase::OpenRecordset(const std::string& sql,
                                                                  int type) {
    // Noted before the lookup, so a statement that fails as unknown is listed as well.
    opened.push_back(sql);
    auto it = results.find(sql);
    if (it == results.end()) {
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Unbekannte Abfrage: " + sql);
    }
    return std::make_unique<Tracked>(memoryRecordset(it->second), *this, sql);
}

}  // namespace velmora::testing
