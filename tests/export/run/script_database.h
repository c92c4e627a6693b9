#pragma once
// A database for the run's unit tests: each known statement gives a record set over rows held
// in memory (with the host's own FindFirst); an unknown statement fails as the database would.
// Every statement opened and every CloseMe is recorded.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/host_api.h"
#include "session/value.h"

namespace velmora::testing {

struct Table {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

class ScriptDatabase : public hostapi::Database {
public:
    std::map<std::string, Table> results;
    std::vector<std::string> opened;
    std::vector<std::string> closed;

    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string& sql,
                                                      int type = 0) override;
};

std::unique_ptr<hostapi::Recordset> memoryRecordset(const Table& table);

}  // namespace velmora::testing
