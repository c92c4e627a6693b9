#pragma once
// The host's error dialog without a window: ShowErrorBox writes the fields to standard error
// (or the stream given) and keeps them, so that tests can read the last one shown.

#include <cstdio>
#include <optional>

#include "session/host_api.h"

namespace velmora::host {

struct ShownError {
    int32_t ErrorNr = 0;
    std::string ErrorText;
    std::string AppName;
    std::string MODULNAME;
    std::string ProcedurName;
    std::string Source;
};

class ErrorBox : public hostapi::ErrorBox {
public:
    explicit ErrorBox(std::FILE* out = stderr) : m_out(out) {}
    void ShowErrorBox() override;

    const std::optional<ShownError>& lastShown() const { return m_last; }
    int shownCount() const { return m_shown; }

private:
    std::FILE* m_out;
    std::optional<ShownError> m_last;
    int m_shown = 0;
};

}  // namespace velmora::host
