/*
 * Holds the opened loads weakly, so that one whose owner is gone drops out, and raises the
 * earliest failure nobody has reported before later results are used.
 */
#include "host/db/statement_order.h"

#include <algorithm>

namespace velmora::host {

StatementOrder::Earlier StatementOrder::earlier() {
    // erase_if keeps the remaining loads in the order they were opened.
    std::erase_if(m_loads, [](const std::weak_ptr<StatementLoad>& w) {
        auto load = w.lock();
        return !load || load->settledWell();
    });
    return m_loads;
}

void StatementOrder::add(const std::shared_ptr<StatementLoad>& load) { m_loads.push_back(load); }

void StatementOrder::rethrowFirstFailure(const Earlier& loads) {
    for (const auto& w : loads) {
        auto load = w.lock();
        if (!load || load->wait()) continue;
        if (std::exception_ptr failure = load->failure(); failure && load->claimReport())
            std::rethrow_exception(failure);
    }
}

}  // namespace velmora::host
