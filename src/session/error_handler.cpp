/*
 * Turns a caught exception into a Failure, shows it in the host's error dialog and, when logging
 * is on, passes a record to the support services; trace events take a similar route without the
 * dialog. reportFailure converts the exception through currentFailure and hands it to
 * ErrorHandler; if that throws in turn, the text goes to standard error. Both record writers pass
 * a local copy of the HostDatabase pointer and store it back after the call. ErrorHandler lets its
 * own failures out, while TraceEvent swallows them.
 */
#include "session/error_handler.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <new>
#include <sys/time.h>

#include "session/session.h"

namespace velmora {
namespace {

using namespace velmora::session;

int16_t toInt16(int32_t value, const char* what) {
    // Out-of-range values throw instead of wrapping: 32767 passes, while a Major of 32768 gives
    // failure 6 with the description "Überlauf (Major=32768)".
    if (value < std::numeric_limits<int16_t>::min() ||
        value > std::numeric_limits<int16_t>::max()) {
        throw Failure(FailureCategory::Internal, failure_number::kOverflow,
                      std::string("Überlauf (") + what + "=" + std::to_string(value) + ")");
    }
    return static_cast<int16_t>(value);
}

// Seconds since local midnight, single precision, written with up to seven significant digits.
std::string secondsSinceMidnightText() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // 01:02:03.5 gives 3600 + 120 + 3 + 0.5 = 3723.5. From 65536 seconds (18:12:16) on,
    // neighbouring float values lie 1/128 second apart, so the fraction gets coarser late in the
    // day.
    const float sinceMidnight =
        static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) +
        static_cast<float>(now.tv_usec) / 1e6f;
    // to_chars writes "." whatever the process's locale says (printf would write "," under a
    // German one).
    char buffer[32];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(sinceMidnight),
                      std::chars_format::general, 7);
    return std::string(buffer, written.ptr);
}

}  // namespace

void ErrorHandler(const std::string& moduleName, const std::string& procedureName,
                  const Failure& current) {
    hostapi::ErrorBox& box = hostErrorBox();
    hostapi::Desktop& desktop = hostDesktop();

    const int32_t line = current.line();
    std::string errorMessageText = current.description();
    if (line != 0) errorMessageText.append(" / Line=").append(std::to_string(line));
    errorMessageText += " (Modul:" + moduleName + " / Procedur:" + procedureName + ")";

    box.ErrorNr = current.number();
    std::string errorText = current.description();
    if (line != 0) errorText.append(" ").append(std::to_string(line));
    box.ErrorText = errorText;
    std::string appName = componentAppName();
    appName.append(" Verison (").append(std::to_string(componentMajor())).append(".");
    appName.append(std::to_string(componentMinor()))
        .append(".")
        .append(std::to_string(componentRevision()));
    appName.append(")");
    box.AppName = appName;
    box.MODULNAME = moduleName;
    box.ProcedurName = procedureName;
    // The failing procedure may have left input disabled, so it is switched on before the dialog
    // needs an answer.
    desktop.EnableUserInput();
    box.ShowErrorBox();

    // The record comes after the dialog, so a failing log cannot keep the message from the user. A
    // scope id beyond 16 bits throws at this point, and reportFailure then writes the failure to
    // standard error as well.
    if (ErrorLogEnabled) {
        support::Services& services = supportServices();
        std::shared_ptr<hostapi::Database> database = HostDatabase;
        services.WriteErrorLog(
            database, 1, CompanyID, Info107, toInt16(SettingsScopeID, "SettingsScopeID"),
            toInt16(componentMajor(), "Major"), toInt16(componentMinor(), "Minor"),
            toInt16(componentRevision(), "Revision"), LanguageID, Info118, errorMessageText);
        HostDatabase = database;
    }
}

void TraceEvent(const std::string& source, int32_t kind, std::string& text, int32_t& number) {
    try {
        if (!TraceEnabled) return;
        // The caller's own string is overwritten, and it stays so even if the record cannot be
        // written later.
        if (kind == 6) skippingFailure([&] { text = secondsSinceMidnightText(); });
        // Parts that cannot be read stay 0: if Minor() throws, major keeps its value, minor and
        // revision are 0, and the record is still attempted.
        int16_t major = 0, minor = 0, revision = 0;
        skippingFailure([&] {
            hostapi::App& app = hostApp();
            major = toInt16(app.Major(), "Major");
            minor = toInt16(app.Minor(), "Minor");
            revision = toInt16(app.Revision(), "Revision");
        });
        skippingFailure([&] {
            support::Services& services = supportServices();
            std::shared_ptr<hostapi::Database> database = HostDatabase;
            services.WriteTrace(database, kind, CompanyID, Info107, SettingsScopeID, major, minor,
                                revision, LanguageID, Info118, source, text, number, CompanyName);
            HostDatabase = database;
        });
    } catch (...) {}
}

Failure currentFailure(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined, so an empty one is answered before the try
    // block.
    if (!error)
        return Failure(FailureCategory::Internal, failure_number::kInternal, "Interner Fehler");
    // Rethrowing is the way to find the type behind the pointer. The handlers go from special to
    // general: Failure and bad_alloc both derive from std::exception and would lose their own
    // number if that handler came first.
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return Failure(FailureCategory::Internal, failure_number::kOutOfMemory,
                       "Nicht genügend Speicher");
    } catch (const std::exception& other) {
        return Failure(FailureCategory::Internal, failure_number::kInternal, other.what());
    } catch (...) {
        return Failure(FailureCategory::Internal, failure_number::kInternal, "Unbekannter Fehler");
    }
}

void reportFailure(const std::string& moduleName, const std::string& procedureName,
                   std::exception_ptr error) {
    try {
        const Failure failure = currentFailure(error);
        try {
            ErrorHandler(moduleName, procedureName, failure);
        } catch (...) {
            // Here the current exception is the one ErrorHandler threw, while failure still holds
            // the original; the line on standard error names both.
            const Failure reason = currentFailure(std::current_exception());
            std::fprintf(stderr, "velmora: Fehler %d in %s.%s: %s (nicht gemeldet: %s)\n",
                         failure.number(), moduleName.c_str(), procedureName.c_str(),
                         failure.description().c_str(), reason.description().c_str());
        }
    } catch (...) {
        // Reached when even building the Failure or its message threw, so a fixed text is written
        // that needs no string to be built.
        std::fputs("velmora: ein Fehler konnte nicht gemeldet werden\n", stderr);
    }
}

}  // namespace velmora
