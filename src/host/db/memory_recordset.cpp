/*
 * Walks and searches a result held in memory by moving one row number, m_row, over m_table; the
 * value rowCount() means past the end. FindFirst reuses a kept shape or parses, binds and prepares
 * a new criterion, and search then sets m_row through a hash index or a row scan. Navigation,
 * search and field calls pass checkOpen first, so they throw once CloseMe has run.
 */
#include "host/db/memory_recordset.h"

#include "host/db/find_criterion.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

constexpr int32_t kRecordsetClosed = 3420;  // the host's "object no longer set"

[[noreturn]] void noCurrentRecord() {
    throw Failure(FailureCategory::Database, failure_number::kNoCurrentRecord,
                  "Kein aktueller Datensatz.");
}

}  // namespace

MemoryRecordset::MemoryRecordset(RecordTable table) : m_table(std::move(table)) {
    m_table.shrink();
}

void MemoryRecordset::checkOpen() const {
    if (m_closed)
        throw Failure(FailureCategory::Database, kRecordsetClosed,
                      "Die Datensatzgruppe ist bereits geschlossen.");
}

bool MemoryRecordset::IsEOF() {
    checkOpen();
    return m_row >= m_table.rowCount();
}

void MemoryRecordset::MoveFirst() {
    checkOpen();
    if (m_table.rowCount() == 0) noCurrentRecord();
    m_row = 0;
}

void MemoryRecordset::MoveLast() {
    checkOpen();
    // On an empty set the subtraction below would wrap around to a huge row number.
    if (m_table.rowCount() == 0) noCurrentRecord();
    m_row = m_table.rowCount() - 1;
}

void MemoryRecordset::MoveNext() {
    checkOpen();
    // Stepping off the last row is allowed, stepping further is not: with 3 rows m_row may go from
    // 2 to 3, and the next call throws.
    if (m_row >= m_table.rowCount()) noCurrentRecord();
    ++m_row;
}

int32_t MemoryRecordset::RecordCount() {
    checkOpen();
    return static_cast<int32_t>(m_table.rowCount());
}

// Column order is part of the key, as FindIndex hashes the cells in that order: {1, 2} and {2, 1}
// get an index each.
const FindIndex& MemoryRecordset::indexFor(const std::vector<size_t>& columns) {
    auto it = m_indexes.find(columns);
    if (it != m_indexes.end()) return it->second;
    return m_indexes.try_emplace(columns, m_table, columns).first->second;
}

size_t MemoryRecordset::indexBytes() const {
    size_t n = 0;
    // The map's key is a second copy of the column list, beside the one memoryBytes counts.
    for (const auto& [columns, index] : m_indexes)
        n += index.memoryBytes() + columns.capacity() * sizeof(size_t);
    return n;
}

MemoryRecordset::Shape MemoryRecordset::prepare(const std::string& shape, FindCriterion criterion) {
    Shape prepared{shape, std::move(criterion), nullptr, {}};
    if (auto terms = prepared.criterion.equalityConjunction()) {
        std::vector<size_t> columns;
        for (const auto& t : *terms) columns.push_back(t.column);
        prepared.index = &indexFor(columns);
        // Columns and terms come from the same list, so term k supplies the cell for column k of
        // the index.
        prepared.terms = std::move(*terms);
    }
    return prepared;
}

bool MemoryRecordset::search(const FindCriterion& criterion, const FindIndex* index,
                             const std::vector<FindCriterion::EqualityTerm>& terms) {
    if (index) {
        m_key.clear();
        // A term with a literal number reads the criterion's current literal, which setLiterals
        // may have replaced since the terms were made; a negative number means the value stored in
        // the term.
        for (const auto& t : terms) {
            m_key.push_back(RecordTable::cellKeyOf(
                t.literal >= 0 ? criterion.literal(static_cast<size_t>(t.literal)) : t.value));
        }
        // A miss returns rowCount(), which is already the position past the end, so it needs no
        // branch of its own.
        m_row = index->find(m_table, m_key);
        return m_row < m_table.rowCount();
    }
    for (size_t row = 0; row < m_table.rowCount(); ++row) {
        if (criterion.matches(m_table, row)) {
            m_row = row;
            return true;
        }
    }
    m_row = m_table.rowCount();
    return false;
}

bool MemoryRecordset::FindFirst(const std::string& criteria) {
    checkOpen();
    const bool scanned = FindCriterion::scanShape(criteria, m_scanned);
    if (scanned) {
        for (Shape& s : m_shapes) {
            // An equal shape is not enough: where setLiterals refuses, the text goes on to the
            // whole parse below.
            if (s.shape == m_scanned.shape && s.criterion.setLiterals(m_scanned))
                return search(s.criterion, s.index, s.terms);
        }
    }
    // Parsing and binding come before m_shapes is touched, so a text that throws here leaves no
    // entry behind.
    FindCriterion criterion = FindCriterion::parse(criteria);
    criterion.bind(m_table);
    Shape prepared = prepare(scanned ? m_scanned.shape : std::string(), std::move(criterion));
    // Without a shape there is nothing to find the criterion by later, so it serves this one
    // search; its index stays in m_indexes.
    if (!scanned) return search(prepared.criterion, prepared.index, prepared.terms);
    Shape* kept;
    if (m_shapes.size() < kShapes) {
        kept = &m_shapes.emplace_back(std::move(prepared));
    } else {
        // Entries are replaced in turn: the ninth shape takes entry 0, the tenth entry 1, and
        // after entry 7 it starts over. The replaced shape's index stays in m_indexes, so if that
        // shape returns it is parsed again but not indexed again.
        kept = &m_shapes[m_nextShape];
        *kept = std::move(prepared);
        m_nextShape = (m_nextShape + 1) % kShapes;
    }
    return search(kept->criterion, kept->index, kept->terms);
}

Value MemoryRecordset::Field(std::string_view name) {
    checkOpen();
    auto column = m_table.findColumn(name);
    if (!column)
        throw Failure(
            FailureCategory::Database, failure_number::kFieldNotFound,
            "Das Feld '" + std::string(name) + "' ist in der Datensatzgruppe nicht enthalten.");
    // Checked after the name, so an unknown field is reported as such even past the last row.
    if (m_row >= m_table.rowCount()) noCurrentRecord();
    return m_table.value(*column, m_row);
}

// Shapes point into m_indexes, so they are dropped before it. There is no checkOpen here: closing
// twice is allowed.
void MemoryRecordset::CloseMe() {
    m_closed = true;
    m_shapes.clear();
    m_indexes.clear();
    m_table = RecordTable();
    m_held.reset();
}

}  // namespace velmora::host
