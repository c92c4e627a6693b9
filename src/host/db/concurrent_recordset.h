#pragma once
// The record set of a statement whose rows are still being read on a thread of its own
// (StatementLoad). The first member that needs rows waits for them (and for the statements opened
// before it, StatementOrder), then every member works on the MemoryRecordset made from them, so
// rows, order, RecordCount, FindFirst and failures are those of a record set read at once.
// CloseMe before the rows are there, and the destructor, cancel the statement and join its thread.
// The record set holds the read scope of its statement (read_scope.h) until it is closed.

#include <memory>

#include "host/db/memory_recordset.h"
#include "host/db/statement_order.h"
#include "session/host_api.h"

namespace velmora::host {

class ConcurrentRecordset : public hostapi::Recordset {
public:
    ConcurrentRecordset(std::shared_ptr<StatementLoad> load, StatementOrder::Earlier earlier,
                        std::shared_ptr<void> scope = nullptr);
    ~ConcurrentRecordset() override;

    bool IsEOF() override { return rows().IsEOF(); }
    void MoveFirst() override { rows().MoveFirst(); }
    void MoveLast() override { rows().MoveLast(); }
    void MoveNext() override { rows().MoveNext(); }
    int32_t RecordCount() override { return rows().RecordCount(); }
    bool FindFirst(const std::string& criteria) override { return rows().FindFirst(criteria); }
    Value Field(std::string_view name) override { return rows().Field(name); }
    void CloseMe() override;

    // The rows, waiting for them (throws the statement's failure); for tests and accounting.
    MemoryRecordset& rows() { return m_rows ? *m_rows : waitForRows(); }

private:
    MemoryRecordset& waitForRows();

    std::shared_ptr<void> m_scope;  // last to go: after the load has ended
    std::shared_ptr<StatementLoad> m_load;
    StatementOrder::Earlier m_earlier;
    std::unique_ptr<MemoryRecordset> m_rows;
};

}  // namespace velmora::host
