#include "host/db/memory_recordset.h"

#include "host/db/find_criterion.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

constexpr int32_t kRecordsetClosed = 3420;  // the host's "object no longer set"

[[noreturn]] void noCurrentRecord() {
    throw Failure(FailureCategory::Database, failure_number::kNoCurrentRecord, "Kein aktueller Datensatz.");
}

}  // namespace

MemoryRecordset::MemoryRecordset(RecordTable table) : m_table(std::move(table)) { m_table.shrink(); }

void MemoryRecordset::checkOpen() const {
    if (m_closed) throw Failure(FailureCategory::Database, kRecordsetClosed, "Die Datensatzgruppe ist bereits geschlossen.");
}

bool MemoryRecordset::IsEOF() { checkOpen(); return m_row >= m_table.rowCount(); }

void MemoryRecordset::MoveFirst() {
    checkOpen();
    if (m_table.rowCount() == 0) noCurrentRecord();
    m_row = 0;
}

void MemoryRecordset::MoveLast() {
    checkOpen();
    if (m_table.rowCount() == 0) noCurrentRecord();
    m_row = m_table.rowCount() - 1;
}

void MemoryRecordset::MoveNext() {
    checkOpen();
    if (m_row >= m_table.rowCount()) noCurrentRecord();
    ++m_row;
}

int32_t MemoryRecordset::RecordCount() { checkOpen(); return static_cast<int32_t>(m_table.rowCount()); }

const FindIndex& MemoryRecordset::indexFor(const std::vector<size_t>& columns) {
    auto it = m_indexes.find(columns);
    if (it != m_indexes.end()) return it->second;
    return m_indexes.try_emplace(columns, m_table, columns).first->second;
}

size_t MemoryRecordset::indexBytes() const {
    size_t n = 0;
    for (const auto& [columns, index] : m_indexes) n += index.memoryBytes() + columns.capacity() * sizeof(size_t);
    return n;
}

bool MemoryRecordset::FindFirst(const std::string& criteria) {
    checkOpen();
    FindCriterion criterion = FindCriterion::parse(criteria);
    criterion.bind(m_table);
    if (auto terms = criterion.equalityConjunction()) {
        std::vector<size_t> columns;
        std::string key;
        for (const auto& t : *terms) {
            columns.push_back(t.column);
            RecordTable::appendValueKey(t.value, key);
        }
        m_row = indexFor(columns).find(m_table, key);
        return m_row < m_table.rowCount();
    }
    for (size_t row = 0; row < m_table.rowCount(); ++row) {
        if (criterion.matches(m_table, row)) { m_row = row; return true; }
    }
    m_row = m_table.rowCount();
    return false;
}

Value MemoryRecordset::Field(std::string_view name) {
    checkOpen();
    auto column = m_table.findColumn(name);
    if (!column) throw Failure(FailureCategory::Database, failure_number::kFieldNotFound,
                               "Das Feld '" + std::string(name) + "' ist in der Datensatzgruppe nicht enthalten.");
    if (m_row >= m_table.rowCount()) noCurrentRecord();
    return m_table.value(*column, m_row);
}

void MemoryRecordset::CloseMe() {
    m_closed = true;
    m_indexes.clear();
    m_table = RecordTable();
}

}  // namespace velmora::host
