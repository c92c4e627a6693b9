/*
 * Walks through rows held in memory by a position that starts at 0 and is past the end once it
 * equals the row count. Reading, moving on and the end test throw after CloseMe; the error
 * dialog's records are turned into names for comparison.
 */
#include "test_support/fake_host_objects.h"

#include <strings.h>

#include "session/failure.h"

namespace velmora::testing {

void setField(Row& row, const std::string& name, Value value) {
    for (auto& [field, current] : row) {
        if (field == name) {
            current = std::move(value);
            return;
        }
    }
    row.emplace_back(name, std::move(value));
}

void FakeRecordset::checkOpen() const {
    if (m_isClosed)
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Record set ist geschlossen");
}

bool FakeRecordset::IsEOF() {
    checkOpen();
    return m_pos >= m_rows.size();
}

void FakeRecordset::MoveNext() {
    checkOpen();
    if (m_pos >= m_rows.size()) {
        throw Failure(FailureCategory::Database, failure_number::kNoCurrentRecord,
                      "Kein aktueller Datensatz");
    }
    ++m_pos;
}

bool FakeRecordset::FindFirst(const std::string&) {
    throw Failure(FailureCategory::Internal, failure_number::kInternal,
                  "FindFirst wird hier nicht gebraucht");
}

Value FakeRecordset::Field(std::string_view name) {
    checkOpen();
    // Tested before the end check and only here: with a failing row of 1, row 0 reads normally,
    // MoveNext and IsEOF still succeed, and the first field read of row 1 throws.
    if (m_failAt && *m_failAt == m_pos) {
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Verbindung unterbrochen");
    }
    if (m_pos >= m_rows.size()) {
        throw Failure(FailureCategory::Database, failure_number::kNoCurrentRecord,
                      "Kein aktueller Datensatz");
    }
    for (const auto& [field, value] : m_rows[m_pos]) {
        // Lengths are compared first, so that a mere prefix of a field name does not match.
        if (field.size() == name.size() &&
            ::strncasecmp(field.data(), name.data(), name.size()) == 0)
            return value;
    }
    throw Failure(FailureCategory::Database, failure_number::kFieldNotFound,
                  "Element in dieser Auflistung nicht gefunden: " + std::string(name));
}

void FakeRecordset::CloseMe() {
    // A repeated close returns here, so each record set is counted once at most.
    if (m_isClosed) return;
    m_isClosed = true;
    if (m_closed) ++*m_closed;
}

std::vector<std::string> RecordingErrorBox::procedures() const {
    std::vector<std::string> names;
    for (const Shown& s : shown) names.push_back(s.module + "." + s.procedure);
    return names;
}

}  // namespace velmora::testing
