#pragma once
// The host's record set over a result read whole into a RecordTable. The current row is an index;
// IsEOF is true past the last row. FindFirst searches from the first row; a criterion that is a
// conjunction of "field = literal" / "field IS NULL" terms is answered from a hash index over
// those fields (find_index.h), built on its first use and kept for the record set's life (so N
// searches of one shape cost O(rows + N)); any other criterion scans. After a search that finds no
// row the record set stands past its last row (IsEOF true).
//
// A record set searched once per line of a list sees one criterion text after the other that
// differ only in their numbers. The criterion of each shape (FindCriterion::scanShape) is parsed
// and bound once and kept with its index; a later text of the shape costs a scan of its
// characters and the literals put in. Texts the scan leaves alone, and failing ones, are parsed
// whole every time, so results and failures are those of the whole parse.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/db/find_criterion.h"
#include "host/db/find_index.h"
#include "host/db/record_table.h"
#include "session/host_api.h"

namespace velmora::host {

class MemoryRecordset : public hostapi::Recordset {
public:
    explicit MemoryRecordset(RecordTable table);

    bool IsEOF() override;
    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    int32_t RecordCount() override;
    bool FindFirst(const std::string& criteria) override;
    Value Field(std::string_view name) override;
    void CloseMe() override;

    const RecordTable& table() const { return m_table; }
    // Keeps `held` (the read scope of the statement, read_scope.h) until the record set is closed.
    void holdUntilClosed(std::shared_ptr<void> held) { m_held = std::move(held); }
    // Bytes held by the FindFirst indexes built so far.
    size_t indexBytes() const;

private:
    void checkOpen() const;
    const FindIndex& indexFor(const std::vector<size_t>& columns);

    // A criterion parsed and bound for the texts of one shape, with the index that serves it.
    struct Shape {
        std::string shape;
        FindCriterion criterion;
        const FindIndex* index = nullptr;  // null: the criterion is searched row by row
        std::vector<FindCriterion::EqualityTerm>
            terms;  // for the index, in the order of its columns
    };
    static constexpr size_t kShapes = 8;
    Shape prepare(const std::string& shape, FindCriterion criterion);
    bool search(const FindCriterion& criterion, const FindIndex* index,
                const std::vector<FindCriterion::EqualityTerm>& terms);

    std::shared_ptr<void> m_held;
    RecordTable m_table;
    size_t m_row = 0;
    bool m_closed = false;
    std::map<std::vector<size_t>, FindIndex>
        m_indexes;  // nodes stay put: Shape::index points into it
    std::vector<Shape> m_shapes;
    size_t m_nextShape = 0;    // the entry a new shape replaces once kShapes are kept
    CriterionShape m_scanned;  // buffers of the last scan and key, reused
    std::vector<RecordTable::CellKey>
        m_key;  // the search's key, its buffer kept from search to search
};

}  // namespace velmora::host
