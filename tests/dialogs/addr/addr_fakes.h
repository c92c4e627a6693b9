#pragma once
// A host database for the address dialog's tests: it records every statement, answers with
// the rows it was given (or refuses the statement), and can fail while a row is read.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/failure.h"
#include "session/host_api.h"

namespace velmora::testing {

using FakeRow = std::map<std::string, Value>;

class FakeRecordset : public hostapi::Recordset {
public:
    FakeRecordset(std::vector<FakeRow> rows, std::optional<int> failAtRow)
        : m_rows(std::move(rows)), m_failAt(failAtRow) {}
    bool IsEOF() override { return m_pos >= m_rows.size(); }
    void MoveFirst() override { m_pos = 0; }
    void MoveLast() override { m_pos = m_rows.empty() ? 0 : m_rows.size() - 1; }
    void MoveNext() override { ++m_pos; }
    int32_t RecordCount() override { return static_cast<int32_t>(m_rows.size()); }
    bool FindFirst(const std::string&) override { return false; }
    Value Field(std::string_view name) override {
        if (m_failAt && static_cast<size_t>(*m_failAt) == m_pos) {
            throw Failure(FailureCategory::Database, failure_number::kDatabase, "Verbindung unterbrochen");
        }
        if (IsEOF()) throw Failure(FailureCategory::Database, failure_number::kNoCurrentRecord, "Kein aktueller Datensatz");
        const FakeRow& row = m_rows[m_pos];
        for (const auto& [key, value] : row) {
            if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                })) {
                return value;
            }
        }
        return Value();
    }
    void CloseMe() override {}

private:
    std::vector<FakeRow> m_rows;
    std::optional<int> m_failAt;
    size_t m_pos = 0;
};

class RecordingDatabase : public hostapi::Database {
public:
    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string& sql, int) override {
        statements.push_back(sql);
        if (refuse) throw Failure(FailureCategory::Database, failure_number::kDatabase, "Syntaxfehler");
        return std::make_unique<FakeRecordset>(rows, failAtRow);
    }
    std::vector<std::string> statements;
    std::vector<FakeRow> rows;
    std::optional<int> failAtRow;
    bool refuse = false;
};

// One list row of Q_Ansprechpartner2 with Company.
inline FakeRow contactRow(int addrId, const std::string& name, int contactId, int companyId) {
    return FakeRow{{"AdreAddrId", Value(addrId)},     {"AdreSearchField", Value(name)},
                   {"AnspName", Value(name)},         {"AnspVorname", Value()},
                   {"AdrePlz", Value("10115")},       {"AdreOrt", Value("Berlin")},
                   {"AdreStrasse", Value("Weg 1")},   {"AnspContactID", Value(contactId)},
                   {"CompDescription1", Value("Beispiel GmbH")}, {"AdtCCompId", Value(companyId)}};
}

}  // namespace velmora::testing
