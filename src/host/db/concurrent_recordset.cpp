/*
 * Swaps a running load for an in-memory record set on first use; from then on m_rows is set and
 * m_load is empty. Closing early cancels the load instead of waiting for its rows.
 */
#include "host/db/concurrent_recordset.h"

#include "session/failure.h"

namespace velmora::host {

ConcurrentRecordset::ConcurrentRecordset(std::shared_ptr<StatementLoad> load,
                                         StatementOrder::Earlier earlier,
                                         std::shared_ptr<void> scope)
    : m_scope(std::move(scope)), m_load(std::move(load)), m_earlier(std::move(earlier)) {}

ConcurrentRecordset::~ConcurrentRecordset() {
    if (m_load) m_load->cancel();
}

MemoryRecordset& ConcurrentRecordset::waitForRows() {
    const bool ok = m_load->wait();
    StatementOrder::Earlier earlier = std::move(m_earlier);
    m_earlier.clear();
    // Failures of earlier statements go first, so the caller meets them in opening order even when
    // this statement failed too.
    StatementOrder::rethrowFirstFailure(earlier);
    if (!ok) {
        std::exception_ptr failure = m_load->failure();
        if (!failure)
            throw Failure(FailureCategory::Internal, failure_number::kInternal,
                          "Die Abfrage wurde abgebrochen.");
        m_load->claimReport();
        std::rethrow_exception(failure);
    }
    m_rows = std::make_unique<MemoryRecordset>(m_load->takeRows());
    m_load.reset();
    return *m_rows;
}

void ConcurrentRecordset::CloseMe() {
    if (!m_rows) {
        if (m_load) m_load->cancel();
        m_load.reset();
        m_earlier.clear();
        // An empty record set stands in, so later calls find m_rows and never reach the released
        // load.
        m_rows = std::make_unique<MemoryRecordset>(RecordTable());
    }
    m_rows->CloseMe();
    m_scope.reset();
}

}  // namespace velmora::host
