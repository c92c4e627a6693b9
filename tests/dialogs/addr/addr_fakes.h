#pragma once
// A host database for the address dialog's tests: it records every statement, answers with
// the rows it was given as a FakeRecordset (or refuses the statement), and can fail while a row
// is read.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/failure.h"
#include "session/host_api.h"
#include "test_support/fake_host_objects.h"

namespace velmora::testing {

class RecordingDatabase : public hostapi::Database {
public:
    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string& sql, int) override {
        statements.push_back(sql);
        if (refuse)
            throw Failure(FailureCategory::Database, failure_number::kDatabase, "Syntaxfehler");
        return std::make_unique<FakeRecordset>(rows, nullptr, failAtRow);
    }
    std::vector<std::string> statements;
    std::vector<Row> rows;
    std::optional<std::size_t> failAtRow;
    bool refuse = false;
};

// One list row of Q_Ansprechpartner2 with Company.
inline Row contactRow(int addrId, const std::string& name, int contactId, int companyId) {
    return Row{{"AdreAddrId", Value(addrId)},
               {"AdreSearchField", Value(name)},
               {"AnspName", Value(name)},
               {"AnspVorname", Value()},
               {"AdrePlz", Value("10115")},
               {"AdreOrt", Value("Berlin")},
               {"AdreStrasse", Value("Weg 1")},
               {"AnspContactID", Value(contactId)},
               {"CompDescription1", Value("Beispiel GmbH")},
               {"AdtCCompId", Value(companyId)}};
}

}  // namespace velmora::testing
