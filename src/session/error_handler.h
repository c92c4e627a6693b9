#pragma once
// The one way failures are reported (ErrorHandler) and events traced (TraceEvent), and the
// error trap every procedure installs on entry (trapped).

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "session/export_macro.h"
#include "session/failure.h"

namespace velmora {

// Fills and shows the host's error dialog for `current` and writes an error record when the
// host asks for it. Throws when the host cannot be reached (no session): callers go through
// trapped(), which writes such a failure to standard error instead.
VELMORA_EXPORT void ErrorHandler(const std::string& moduleName, const std::string& procedureName,
                                 const Failure& current);

// Writes a trace record when tracing is on; kind 6 first replaces `text` with the seconds since
// midnight. Never fails towards its caller.
VELMORA_EXPORT void TraceEvent(const std::string& source, int32_t kind, std::string& text,
                               int32_t& number);

// The current exception as a Failure (a foreign exception becomes an internal failure).
VELMORA_EXPORT Failure currentFailure(std::exception_ptr error);

// Reports a failure of procedure `procedureName` of module `moduleName` through ErrorHandler;
// never throws (a failure of ErrorHandler itself goes to standard error).
VELMORA_EXPORT void reportFailure(const std::string& moduleName, const std::string& procedureName,
                                  std::exception_ptr error);

// Runs one step of a procedure whose failing steps are skipped: any exception of `step` is
// dropped and the caller goes on with its next step.
template <typename Step>
void skippingFailure(Step&& step) {
    try {
        step();
    } catch (...) {}
}

// The error trap: runs `body`; on a failure reports it and returns `onFailure`.
template <typename Result, typename Body>
Result trapped(const char* moduleName, const char* procedureName, Result onFailure, Body&& body) {
    try {
        return body();
    } catch (...) {
        reportFailure(moduleName, procedureName, std::current_exception());
        return onFailure;
    }
}

template <typename Body>
void trapped(const char* moduleName, const char* procedureName, Body&& body) {
    try {
        body();
    } catch (...) {
        reportFailure(moduleName, procedureName, std::current_exception());
    }
}

}  // namespace velmora
