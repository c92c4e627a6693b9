/*
 * Reports failures and trace events through a faked session and checks what reaches the error box,
 * the log file and standard error. ErrorHandler fills and shows the box first and then, if
 * ErrorLogEnabled is set, appends one tab-separated record; TraceEvent writes the same record
 * layout when TraceEnabled is set. The switches, the host objects and the scope are globals of the
 * session namespace, which the tests change after the fixture has been built. trapped and
 * reportFailure are the outer layer, where an exception ends up on standard error and does not
 * reach the caller.
 */
#include "session/error_handler.h"
#include "velmora_version.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "session/failure.h"
#include "session/session.h"
#include "session_fakes.h"

namespace velmora {
namespace {

using testing::readLines;
using testing::splitTabs;

// Log record fields: time, record, kind, company, info107, scope, version, language, info118,
// source, number, company name, text.
enum Field {
    // The values index the split log line directly, so their order is the column order; a new
    // column has to be entered at its own position.
    kTime,
    kRecord,
    kKind,
    kCompany,
    kInfo107,
    kScope,
    kVersion,
    kLanguage,
    kInfo118,
    kSource,
    kNumber,
    kCompanyName,
    kText,
    // Has to stay last: its value, 13, is the number of columns a record must split into.
    kFieldCount
};

class ErrorHandlerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the dialogs recorded in the fake
    // box are counted from zero in every test.
    testing::SessionFixture fixture;
};

struct LineCase {
    const char* name;
    // Zero stands for an unknown line, which both texts then leave out.
    int32_t line;
    const char* errorText;
    // The record differs from the dialog text: it names module and procedure, and writes the line
    // as " / Line=120" where the dialog has just " 120".
    const char* recordText;
};

TEST_F(ErrorHandlerTest, FillsTheErrorBoxAndTheRecordWithAndWithoutLine) {
    const LineCase cases[] = {
        {"line0", 0, "Datei fehlt", "Datei fehlt (Modul:SalesStatistic / Procedur:ExportData)"},
        {"line120", 120, "Datei fehlt 120",
         "Datei fehlt / Line=120 (Modul:SalesStatistic / Procedur:ExportData)"},
    };
    session::ErrorLogEnabled = true;
    // The log is not emptied between the cases, so it grows by one line per case and the last line
    // belongs to the current one.
    size_t expectedLines = 0;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorHandler("SalesStatistic", "ExportData",
                     Failure(FailureCategory::File, 53, "Datei fehlt", c.line));
        const auto& box = *fixture.errorBox;
        EXPECT_EQ(box.ErrorNr, 53);
        EXPECT_EQ(box.ErrorText, c.errorText);
        EXPECT_EQ(box.MODULNAME, "SalesStatistic");
        EXPECT_EQ(box.ProcedurName, "ExportData");
        const std::string version = std::to_string(VELMORA_VERSION_MAJOR) + "." +
                                    std::to_string(VELMORA_VERSION_MINOR) + "." +
                                    std::to_string(VELMORA_VERSION_REVISION);
        EXPECT_EQ(box.AppName, "QBXSalesStatistic_PlugIn Verison (" + version + ")");

        const auto lines = readLines(fixture.logFile);
        // An assertion, since lines.back() below is undefined on an empty log.
        ASSERT_EQ(lines.size(), ++expectedLines);
        const auto fields = splitTabs(lines.back());
        ASSERT_EQ(fields.size(), static_cast<size_t>(kFieldCount));
        EXPECT_EQ(fields[kRecord], "error");
        EXPECT_EQ(fields[kKind], "1");
        EXPECT_EQ(fields[kCompany], "3");
        EXPECT_EQ(fields[kInfo107], "anna");
        EXPECT_EQ(fields[kScope], "2");
        // Error records carry the version from the build's own macros; trace records carry the
        // host's.
        EXPECT_EQ(fields[kVersion], version);
        EXPECT_EQ(fields[kLanguage], "49");
        EXPECT_EQ(fields[kInfo118], "5");
        EXPECT_EQ(fields[kText], c.recordText);
    }
    // Both totals follow from the two cases above and must be raised with any case added.
    EXPECT_EQ(fixture.errorBox->shown.size(), 2u);
    EXPECT_EQ(fixture.desktop->enabled, 2);
}

TEST_F(ErrorHandlerTest, WritesOneRecordAfterTheDialogOnlyWhenTheHostAsks) {
    // With the log switch still off, the dialog appears but no log file is created.
    ErrorHandler("Plugin", "Class_Initialize", Failure(FailureCategory::Internal, 51, "kaputt"));
    EXPECT_EQ(fixture.errorBox->shown.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(fixture.logFile));

    session::ErrorLogEnabled = true;
    ErrorHandler("Plugin", "Class_Initialize", Failure(FailureCategory::Internal, 51, "kaputt"));
    ASSERT_EQ(fixture.errorBox->shown.size(), 2u);
    // The fake box notes how many lines the log has when it is shown. Zero here and one line after
    // the call prove that the record was written after the dialog.
    EXPECT_EQ(fixture.errorBox->shown.back().logLines, 0u) << "the record must follow the dialog";
    EXPECT_EQ(readLines(fixture.logFile).size(), 1u);
    EXPECT_EQ(session::HostDatabase, fixture.database);
}

TEST_F(ErrorHandlerTest, ThrowsWithoutSessionAndReportFailureWritesToStandardError) {
    // Without an error box there is nowhere to show the failure, so ErrorHandler throws to its
    // caller.
    session::HostErrorBox.reset();
    EXPECT_THROW(ErrorHandler("Plugin", "Message", Failure(FailureCategory::Host, 91, "weg")),
                 Failure);

    ::testing::internal::CaptureStderr();
    // The lambda never returns normally, so 17 can only be the fallback that trapped was given.
    const int result = trapped("Plugin", "Message", 17,
                               []() -> int { throw Failure(FailureCategory::Host, 91, "weg"); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 17);
    EXPECT_NE(err.find("weg"), std::string::npos);
    EXPECT_NE(err.find("Plugin.Message"), std::string::npos);
}

TEST_F(ErrorHandlerTest, ScopeBeyondSixteenBitsFailsTheRecordButNotTheCaller) {
    session::ErrorLogEnabled = true;
    // 40000 is above 32767, the largest signed 16-bit value. The dialog is shown before the record
    // is built, hence one dialog but no log file.
    session::SettingsScopeID = 40000;
    EXPECT_THROW(ErrorHandler("Plugin", "X", Failure(FailureCategory::Internal, 51, "a")), Failure);
    EXPECT_EQ(fixture.errorBox->shown.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(fixture.logFile));

    ::testing::internal::CaptureStderr();
    // Same failing record, but reportFailure swallows the exception. The overflow text on standard
    // error shows that the second failure is reported too.
    EXPECT_NO_THROW(reportFailure(
        "Plugin", "X", std::make_exception_ptr(Failure(FailureCategory::Internal, 51, "a"))));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Überlauf"), std::string::npos);
}

TEST(CurrentFailureTest, MapsForeignExceptions) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        int32_t number;
        std::string description;
    };
    // A Failure passes through with its own number and text. Other standard exceptions get 51 and
    // their what() text, except bad_alloc with number 7; a thrown int has no text, so a fixed one
    // is used.
    const Case cases[] = {
        {"failure",
         std::make_exception_ptr(Failure(FailureCategory::Database, 3021, "kein Datensatz", 4)),
         3021, "kein Datensatz"},
        {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), 7, "Nicht genügend Speicher"},
        {"runtime_error", std::make_exception_ptr(std::runtime_error("stoi")), 51, "stoi"},
        {"not_an_exception", std::make_exception_ptr(42), 51, "Unbekannter Fehler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Failure f = currentFailure(c.error);
        EXPECT_EQ(f.number(), c.number);
        EXPECT_EQ(f.description(), c.description);
    }
    EXPECT_EQ(currentFailure(cases[0].error).line(), 4);
}

// Adds nothing to the fixture; it gives the trace tests a suite name of their own.
class TraceEventTest : public ErrorHandlerTest {};

TEST_F(TraceEventTest, DisabledChangesNothing) {
    std::string text = "unverändert";
    int32_t number = 0;
    // Kind 6 would overwrite the text if tracing were on, so the unchanged text shows that the
    // switch is tested first.
    TraceEvent("AddrAuswahl", 6, text, number);
    EXPECT_EQ(text, "unverändert");
    EXPECT_EQ(session::HostDatabase, fixture.database);
    EXPECT_FALSE(std::filesystem::exists(fixture.logFile));
}

TEST_F(TraceEventTest, KindSixStoresTheStartTimeAndKindSevenCarriesIt) {
    session::TraceEnabled = true;
    std::string text = "vorher";
    int32_t number = 0;
    TraceEvent("AddrAuswahl", 6, text, number);
    ASSERT_NE(text, "vorher");
    size_t used = 0;
    const double seconds = std::stod(text, &used);
    // The whole text must be a number: stod would otherwise accept trailing characters unnoticed.
    EXPECT_EQ(used, text.size()) << text;
    EXPECT_GE(seconds, 0.0);
    // One second above the 86400 seconds of a day.
    EXPECT_LT(seconds, 86401.0);

    const std::string start = text;
    // The caller hands the text from kind 6 back in. Kind 7 leaves it as it is and logs it, so
    // both records share the same start time and can be paired by it.
    TraceEvent("AddrAuswahl", 7, text, number);
    EXPECT_EQ(text, start);

    const auto lines = readLines(fixture.logFile);
    ASSERT_EQ(lines.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto fields = splitTabs(lines[i]);
        ASSERT_EQ(fields.size(), static_cast<size_t>(kFieldCount));
        EXPECT_EQ(fields[kRecord], "trace");
        EXPECT_EQ(fields[kKind], i == 0 ? "6" : "7");
        EXPECT_EQ(fields[kVersion], "7.3.21") << "the host's version";
        EXPECT_EQ(fields[kSource], "AddrAuswahl");
        EXPECT_EQ(fields[kNumber], "0");
        EXPECT_EQ(fields[kCompanyName], "Beispiel GmbH");
        EXPECT_EQ(fields[kText], start);
    }
}

TEST_F(TraceEventTest, NeverFailsTowardsItsCaller) {
    session::TraceEnabled = true;
    // Two causes of failure at once: no host application to ask, and a log path under /proc, where
    // no folder can be created. Neither may surface in the caller or alter its text.
    session::HostApp.reset();
    ::setenv("VELMORA_LOG_FILE", "/proc/velmora-cannot-write/plugin.log", 1);
    std::string text = "x";
    int32_t number = 0;
    EXPECT_NO_THROW(TraceEvent("AddrAuswahl", 7, text, number));
    EXPECT_EQ(text, "x");
}

}  // namespace
}  // namespace velmora
