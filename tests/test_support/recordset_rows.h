#pragma once
// Every row of a statement as the host's record set gives it: the fields named, in order.

#include <string>
#include <vector>

#include "session/host_api.h"
#include "session/value.h"

namespace velmora::testing {

// The rows an open record set still has, read to its end.
inline std::vector<std::vector<Value>> rowsOf(hostapi::Recordset& rs,
                                              const std::vector<std::string>& fields) {
    std::vector<std::vector<Value>> out;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::vector<Value> row;
        for (const auto& f : fields) row.push_back(rs.Field(f));
        out.push_back(std::move(row));
    }
    return out;
}

inline std::vector<std::vector<Value>> recordsetRows(hostapi::Database& db, const std::string& sql,
                                                     const std::vector<std::string>& fields) {
    auto rs = db.OpenRecordset(sql);
    std::vector<std::vector<Value>> out = rowsOf(*rs, fields);
    rs->CloseMe();
    return out;
}

}  // namespace velmora::testing
