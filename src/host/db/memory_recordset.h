#pragma once
// The host's record set over a result read whole into a RecordTable. The current row is an index;
// IsEOF is true past the last row. FindFirst searches from the first row; a criterion that is a
// conjunction of "field = literal" / "field IS NULL" terms is answered from a hash index over
// those fields (find_index.h), built on its first use and kept for the record set's life (so N searches of one
// shape cost O(rows + N)); any other criterion scans. After a search that finds no row the record
// set stands past its last row (IsEOF true).

#include <map>
#include <string>
#include <vector>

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
    // Bytes held by the FindFirst indexes built so far.
    size_t indexBytes() const;

private:
    void checkOpen() const;
    const FindIndex& indexFor(const std::vector<size_t>& columns);

    RecordTable m_table;
    size_t m_row = 0;
    bool m_closed = false;
    std::map<std::vector<size_t>, FindIndex> m_indexes;
};

}  // namespace velmora::host
