// Runs that end without a new workbook keep the one the user chose to replace: the answer to the
// overwrite question is "Ja", and the run finds no data, is refused for its size, or is stopped
// by SIGINT or SIGTERM (between the sheet's lines, in the .xls writer, in the .xlsx writer).
// And `velmora export` stopped by either signal: exit code 128 + the signal and a German line.
// None leaves an error dialog, a temporary file or a changed workbook.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "host/db/open_database.h"
#include "run_check.h"
#include "session/stop_request.h"
#include "test_support/forwarding_recordset.h"

extern char** environ;

namespace velmora::reliability {
namespace {

using session::StopOnSignals;

std::shared_ptr<hostapi::Database> demoDatabase() {
    return host::openDatabase("sqlite:" + demoSqliteFile().string());
}

using testing::ForwardingRecordset;

// The criteria's data gone since the first export.
class NoRows : public ForwardingRecordset {
public:
    using ForwardingRecordset::ForwardingRecordset;
    bool IsEOF() override { return true; }
};

// More lines than an .xls worksheet holds.
class TooManyRows : public ForwardingRecordset {
public:
    using ForwardingRecordset::ForwardingRecordset;
    int32_t RecordCount() override { return 70000; }
};

using Ending = exporter::ExportOutcome;

struct EndingCase {
    const char* name;
    sheet::WorkbookFormat format;
    Ending ending;
    int signal = 0;          // Stopped: the signal, raised when the progress list shows...
    const char* when = "";   // ...a line with this text
    const char* title = "";  // the box that ends the run, after the overwrite question
    const char* line = "";   // the progress line that ends the run
};

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(RunWithoutWorkbook, KeepsTheWorkbookItWasToReplace) {
    const sheet::WorkbookFormat xls = sheet::WorkbookFormat::Xls;
    const sheet::WorkbookFormat xlsx = sheet::WorkbookFormat::Xlsx;
    const EndingCase cases[] = {
        {"no data", xls, Ending::NoData, 0, "", "Export abgebrochen", "-- Keine Daten gefunden --"},
        {"refused for its size", xls, Ending::TooLarge, 0, "", "Nicht möglich!",
         "-- Export abgebrochen: Die Datenmenge passt nicht in ein Excel-Sheet --"},
        {"SIGINT between the lines", xls, Ending::Stopped, SIGINT, "Exportiere Datensatz 3 von", "",
         "-- Export abgebrochen (SIGINT) --"},
        {"SIGTERM in the .xls writer", xls, Ending::Stopped, SIGTERM, "Speichere Excel-Sheet", "",
         "-- Export abgebrochen (SIGTERM) --"},
        {"SIGTERM in the .xlsx writer", xlsx, Ending::Stopped, SIGTERM, "Speichere Excel-Sheet", "",
         "-- Export abgebrochen (SIGTERM) --"},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root("velmora-rel-keep");
        FaultRun run(demoDatabase(), root.path(), ui::MsgResult::Yes, c.format);
        // Stands for the command line: takes the signal that the run passes on once it is done.
        StopOnSignals caller(StopOnSignals::AfterStop::Keep);
        const int mainStatement = run.host->database->opened() + 1;
        run.host->database->afterOpen =
            [&](int number,
                std::unique_ptr<hostapi::Recordset> rs) -> std::unique_ptr<hostapi::Recordset> {
            if (number != mainStatement || c.ending == Ending::Stopped) return rs;
            if (c.ending == Ending::NoData) return std::make_unique<NoRows>(std::move(rs));
            return std::make_unique<TooManyRows>(std::move(rs));
        };
        bool raised = false;
        const int observer = run.dialog->List1.observe([&](ui::Change) {
            const auto& lines = run.dialog->List1.items();
            if (c.signal != 0 && !raised && !lines.empty() &&
                lines.back().find(c.when) != std::string::npos) {
                raised = true;
                ::raise(c.signal);
            }
        });
        run.press();
        run.dialog->List1.unobserve(observer);
        run.host->database->afterOpen = nullptr;

        EXPECT_EQ(run.dialog->exportRun().lastOutcome(), c.ending);
        EXPECT_EQ(run.host->errorBox->shownCount(), run.errorsBefore) << "an error dialog";
        const auto boxes = shownBoxes(run.toolkit);
        ASSERT_GT(boxes.size(), run.boxesBefore);
        EXPECT_EQ(boxes[run.boxesBefore].request.title, "Existierende Datei überschreiben?");
        EXPECT_EQ(boxes.back().request.title,
                  *c.title ? c.title : "Existierende Datei überschreiben?");
        EXPECT_TRUE(anyLineHas(run.dialog->List1.items(), c.line)) << c.line;
        EXPECT_EQ(session::stopSignal(), c.signal);
        session::clearStopRequest();
        EXPECT_FALSE(run.host->desktop->userInputDisabled());
        EXPECT_EQ(run.toolkit.mousePointer(), ui::MousePointer::Default);
        run.expectDiskAsBefore();
    }
}

// The signal's bit in the "SigCgt" mask of /proc/<pid>/status: a handler is installed.
bool catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    }
    return false;
}

// `velmora export --if-exists overwrite` over an earlier workbook, its standard error a pipe
// that is full before the program starts: the program waits at its first line (the hints)
// until the pipe is read. The signal comes while it waits, once its handler is installed; then
// the pipe is read and the program goes on into the export, which stops.
TEST(RunWithoutWorkbook, TheCommandStoppedBySignalEndsWithItsCode) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(session::signalName(signal));
        TempDir root("velmora-rel-signal");
        const fs::path dir = root.path() / "Exporte";
        fs::create_directories(dir);
        const std::string earlier = "NoTimeRestrict_NoGrpRestrict.xlsx";
        std::ofstream(dir / earlier, std::ios::binary) << "die Arbeitsmappe von gestern";
        const FolderContent before = folderContent(dir);

        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
        const int capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
        ASSERT_GT(capacity, 0);
        const std::string filler(static_cast<size_t>(capacity), '\0');
        ASSERT_EQ(::write(fds[1], filler.data(), filler.size()), capacity);

        const std::string out = (root.path() / "stdout.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, both;
        sigemptyset(&none);
        sigemptyset(&both);
        sigaddset(&both, SIGINT);
        sigaddset(&both, SIGTERM);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &both);  // however this test was started
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const std::string home = "HOME=" + root.path().string();
        const std::string config = "XDG_CONFIG_HOME=" + (root.path() / "config").string();
        const std::string state = "XDG_STATE_HOME=" + (root.path() / "state").string();
        const std::string db = "sqlite:" + demoSqliteFile().string();
        const std::string dirText = dir.string();
        std::vector<const char*> args = {
            "env",  home.c_str(),  config.c_str(), state.c_str(),   VELMORA_PROGRAM, "export",
            "--db", db.c_str(),    "--dir",        dirText.c_str(), "--yes",         "--format",
            "xlsx", "--if-exists", "overwrite",    nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "env", &actions, &attributes,
                                         const_cast<char* const*>(args.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[1]);
        ASSERT_EQ(spawned, 0);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(catches(pid, SIGINT) && catches(pid, SIGTERM)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(catches(pid, signal)) << "no handler installed";
        ::kill(pid, signal);
        std::string err;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            err.append(buffer, static_cast<size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        err.erase(0, err.find_first_not_of('\0'));

        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself: " << err;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << err;
        EXPECT_NE(err.find("velmora export: Der Export wurde abgebrochen (" +
                           session::signalName(signal) +
                           "); es wurde keine Datei geschrieben, eine vorhandene Datei ist "
                           "unverändert.\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(fileContent(out), "");
        EXPECT_TRUE(folderContent(dir) == before) << "a file changed or was left behind";
    }
}

}  // namespace
}  // namespace velmora::reliability
