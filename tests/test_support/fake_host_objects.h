#pragma once
// Host objects faked for the tests of the plug-in's parts: a record set over rows given in
// advance and an error dialog that records what it was asked to show.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/host_api.h"
#include "session/value.h"

namespace velmora::testing {

// One record: field name -> value, in the order of the statement's columns.
using Row = std::vector<std::pair<std::string, Value>>;
// Sets the field `name` of `row` (exact name), appending it when the row lacks it.
void setField(Row& row, const std::string& name, Value value);

// A forward-only record set over `rows`, as the engines behave: field names in any letter case,
// an unknown field or a read past the end is a Failure, and so is any use after CloseMe.
class FakeRecordset : public hostapi::Recordset {
public:
    // `closedCounter` (may be null) counts the record sets closed; with `failAtRow` reading a
    // field of that row (0-based) fails as a broken connection does.
    explicit FakeRecordset(std::vector<Row> rows, int* closedCounter = nullptr,
                           std::optional<std::size_t> failAtRow = std::nullopt)
        : m_rows(std::move(rows)), m_closed(closedCounter), m_failAt(failAtRow) {}
    bool IsEOF() override;
    void MoveFirst() override { m_pos = 0; }
    void MoveLast() override { m_pos = m_rows.empty() ? 0 : m_rows.size() - 1; }
    void MoveNext() override;
    int32_t RecordCount() override { return static_cast<int32_t>(m_rows.size()); }
    bool FindFirst(const std::string& criteria) override;  // not faked: fails
    Value Field(std::string_view name) override;
    void CloseMe() override;

private:
    void checkOpen() const;
    std::vector<Row> m_rows;
    std::size_t m_pos = 0;
    bool m_isClosed = false;
    int* m_closed;
    std::optional<std::size_t> m_failAt;
};

// The host's error dialog: every ShowErrorBox is recorded with the fields set at that moment.
class RecordingErrorBox : public hostapi::ErrorBox {
public:
    struct Shown {
        int32_t number;
        std::string text;
        std::string module;
        std::string procedure;
        std::size_t logLines;  // what `logLinesNow` said while the dialog was shown (0 without it)
    };
    std::vector<Shown> shown;
    // Asked while the dialog shows, e.g. how many lines the error log has at that moment.
    std::function<std::size_t()> logLinesNow;

    void ShowErrorBox() override {
        shown.push_back(
            {ErrorNr, ErrorText, MODULNAME, ProcedurName, logLinesNow ? logLinesNow() : 0});
    }
    // "Module.Procedure" of every dialog shown, in order.
    std::vector<std::string> procedures() const;
};

}  // namespace velmora::testing
