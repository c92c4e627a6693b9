#pragma once
// The statements of one database in the order they were opened, for the rule that makes
// statements read at the same time fail as they would one after the other: a failure of a
// statement opened earlier comes before anything of a statement opened later. So before a record
// set hands out its first row, and before OpenRecordset throws, the loads opened before it are
// waited for, and the first failure among them that no record set has reported yet is thrown
// instead. Loads that ended well, or whose record set is gone (cancelled), drop out.
//
// Used on the caller's thread only.

#include <memory>
#include <vector>

#include "host/db/statement_load.h"

namespace velmora::host {

class StatementOrder {
public:
    using Earlier = std::vector<std::weak_ptr<StatementLoad>>;

    // The loads still running or failed, opened before the one about to be opened.
    Earlier earlier();
    // Records a load just opened.
    void add(const std::shared_ptr<StatementLoad>& load);

    // Waits for each of `loads` in order and rethrows the first failure not yet reported.
    static void rethrowFirstFailure(const Earlier& loads);

private:
    Earlier m_loads;
};

}  // namespace velmora::host
