#pragma once
// A record set that forwards every call to another one: a test derives from it and changes the
// one answer its fault needs (no rows, another count, a note when it is closed).

#include <memory>
#include <string>
#include <string_view>

#include "session/host_api.h"

namespace velmora::testing {

class ForwardingRecordset : public hostapi::Recordset {
public:
    explicit ForwardingRecordset(std::unique_ptr<hostapi::Recordset> inner)
        : m_inner(std::move(inner)) {}
    bool IsEOF() override { return m_inner->IsEOF(); }
    void MoveFirst() override { m_inner->MoveFirst(); }
    void MoveLast() override { m_inner->MoveLast(); }
    void MoveNext() override { m_inner->MoveNext(); }
    int32_t RecordCount() override { return m_inner->RecordCount(); }
    bool FindFirst(const std::string& criteria) override { return m_inner->FindFirst(criteria); }
    Value Field(std::string_view name) override { return m_inner->Field(name); }
    void CloseMe() override { m_inner->CloseMe(); }

private:
    std::unique_ptr<hostapi::Recordset> m_inner;
};

}  // namespace velmora::testing
