// The export's cost beside its floor: for demo companies of growing size, the time of a whole
// export ("&Exportieren" on the export dialog, from the statements to the saved workbook) next
// to its floor: the same three statements, as the plug-in sends them (translated into SQLite's
// SQL), prepared, stepped and read column by column one after the other by SQLite alone, on one
// read-only connection with the host's engine settings; with the ratio and the peak memory of
// each. Beside them ("Host seq."): the three statements opened and read one after the other
// through the host's record sets, every field of every row. Every measurement runs in a child
// process of its own whose peak resident size (VmHWM, reset at its start) is its own.
//
//   velmora_bench_export --cache DIR [--repeat N] [--quick] [--form plz|order]
//
// The demo databases are generated once into DIR (demo-<positions>.sqlite) and reused.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/sales_statistic.h"
#include "host/db/database_location.h"
#include "host/db/dialect_translator.h"
#include "host/db/open_database.h"
#include "host/db/sqlite_database.h"
#include "host/demo/demo_company.h"
#include "host/desktop.h"
#include "host/error_box.h"
#include "host/settings_store.h"
#include "session/session.h"
#include "ui/scripted_toolkit.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using Clock = std::chrono::steady_clock;

struct Case {
    const char* name;
    int64_t positions;
    bool perOrder;
};

struct Sample {
    double seconds = 0;
    long peakKiB = 0;
    long lines = 0;   // sheet lines written (or the main statement's rows)
    bool ok = false;
};

// What one child reports back through its pipe.
struct Report {
    double seconds;
    long lines;
    int ok;
    long peakKiB;
};

// The peak resident size starts anew in the child: what the parent had does not count.
void resetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

long peakKiB() {
    long kib = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
        }
        std::fclose(f);
    }
    return kib;
}

// A plug-in session over the database at `location`, settings in a temporary folder.
struct BenchSession {
    fs::path dir;
    BenchSession(const std::string& location, const fs::path& work) : dir(work) {
        using namespace velmora::session;
        resetSessionValues();
        CompanyID = 1;
        SettingsScopeID = 1;
        LanguageID = 49;
        HostDesktop = std::make_shared<host::Desktop>();
        HostDatabase = host::openDatabase(location);
        HostRegistry = std::make_shared<host::SettingsStore>(dir / "settings");
        HostErrorBox = std::make_shared<host::ErrorBox>(stderr);
        SupportServices = std::make_unique<support::Services>();
        TextCatalog = std::make_unique<support::Catalog>();
    }
};

// The export dialog loaded, criteria set: all groups, whole period, all classes.
void prepareDialog(dialogs::SalesStatistic& dialog, bool perOrder, const fs::path& out) {
    dialog.load();
    dialog.chkGrpIndipendent.setValue(ui::kChecked);
    dialog.chkSpecProdClsSums.setValue(ui::kUnchecked);
    dialog.optExport[perOrder ? 1 : 0].setValue(true);
    dialog.criteria.SelClientAddrId = 0;
    dialog.Dates[0].setValue(0);
    dialog.Dates[1].setValue(0);
    dialog.txtPLZ[0].setText("");
    dialog.txtPLZ[1].setText("");
    dialog.txtTargetDir.setText(out.string());
    dialog.exportRun().setRememberCriteria(false);
}

// Child: one whole export.
Report measureExport(const std::string& location, bool perOrder, const fs::path& work) {
    BenchSession session(location, work);
    ui::ScriptedToolkit toolkit;  // hints answered OK, an existing file: "No" gives a new name
    dialogs::SalesStatistic dialog(toolkit);
    const fs::path out = work / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    prepareDialog(dialog, perOrder, out);
    const auto start = Clock::now();
    dialog.cmdFunctions_Click(0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool ok = dialog.exportRun().lastExportSucceeded();
    long lines = 0;
    for (const auto& row : dialog.fpSpread1.rows()) lines += row.empty() ? 0 : 1;
    return Report{seconds, std::max(0L, lines - 2), ok ? 1 : 0, 0};
}

// Runs a statement and reads every named field of every row (as values, without converting them).
long readAll(const std::string& sql, const std::vector<std::string>& fields) {
    auto rs = session::HostDatabase->OpenRecordset(sql);
    long rows = 0;
    long sink = 0;
    for (; !rs->IsEOF(); rs->MoveNext(), ++rows) {
        for (const auto& f : fields) sink += static_cast<long>(rs->Field(f).kind());
    }
    rs->CloseMe();
    if (sink < 0) std::puts("");
    return rows;
}

// Child: the floor, or the main statement alone.
Report measureFloor(const std::string& location, bool perOrder, const fs::path& work, bool mainOnly) {
    BenchSession session(location, work);
    ui::ScriptedToolkit toolkit;
    dialogs::SalesStatistic dialog(toolkit);
    prepareDialog(dialog, perOrder, work);
    exporter::RunPlan plan;
    if (!dialog.exportRun().buildStatements(plan)) return Report{0, 0, 0, 0};
    const std::vector<std::string> mainFields =
        perOrder ? std::vector<std::string>{"SumAmount", "AdrePlz", "AdreSearchField", "SuPrAddrId", "SuPrProcessId"}
                 : std::vector<std::string>{"SumAmount", "AdrePlz"};
    std::vector<std::string> classFields = mainFields;
    classFields.push_back("PrAmProductClass");
    const auto start = Clock::now();
    const long lines = readAll(plan.MainSql, mainFields);
    if (!mainOnly) {
        readAll(plan.ClassAmountSql, classFields);
        readAll(plan.ClassListSql, {"PrAmProductClass"});
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return Report{seconds, lines, 1, 0};
}

// Steps one statement to its end on `db`, reading every column of every row; returns the rows.
long stepAll(sqlite3* db, const std::string& sql) {
    const std::string translated = host::translateStatement(sql, host::SqlEngine::Sqlite);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, translated.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return -1;
    }
    const int columns = sqlite3_column_count(st);
    long rows = 0;
    long sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sink += static_cast<long>(sqlite3_column_int64(st, c) & 1); break;
            case SQLITE_FLOAT: sink += sqlite3_column_double(st, c) > 0; break;
            case SQLITE_NULL: break;
            default: sqlite3_column_text(st, c); sink += sqlite3_column_bytes(st, c);
            }
        }
    }
    sqlite3_finalize(st);
    if (sink < 0) std::puts("");
    return rows;
}

// Child: the engine's own floor, the three statements one after the other by SQLite alone.
Report measureEngineFloor(const std::string& location, bool perOrder, const fs::path& work, bool mainOnly = false) {
    exporter::RunPlan plan;
    {
        BenchSession session(location, work);
        ui::ScriptedToolkit toolkit;
        dialogs::SalesStatistic dialog(toolkit);
        prepareDialog(dialog, perOrder, work);
        if (!dialog.exportRun().buildStatements(plan)) return Report{0, 0, 0, 0};
        session::HostDatabase.reset();
    }
    auto connection = host::SqliteDatabase::openReadConnection(host::parseDatabaseLocation(location).target);
    const auto start = Clock::now();
    const long lines = stepAll(connection->handle(), plan.MainSql);
    const bool classes = !mainOnly && !plan.ClassAmountSql.empty();
    const long classRows = classes ? stepAll(connection->handle(), plan.ClassAmountSql) : 0;
    const long classList = classes ? stepAll(connection->handle(), plan.ClassListSql) : 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return Report{seconds, lines, lines >= 0 && classRows >= 0 && classList >= 0 ? 1 : 0, 0};
}

// Runs `work` in a child process and returns its report with its peak resident size.
template <typename Work>
Sample inChild(Work&& work) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(2);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        resetPeak();
        Report report = work();
        report.peakKiB = peakKiB();
        if (write(fds[1], &report, sizeof report) != static_cast<ssize_t>(sizeof report)) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    Report report{};
    const bool got = read(fds[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Sample s;
    s.seconds = report.seconds;
    s.lines = report.lines;
    s.ok = got && report.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    s.peakKiB = report.peakKiB;
    return s;
}

// The best of `repeat` runs (time), with the peak memory of that run.
template <typename Work>
Sample best(int repeat, Work&& work) {
    Sample bestSample;
    for (int i = 0; i < repeat; ++i) {
        Sample s = inChild(work);
        if (i == 0 || (s.ok && s.seconds < bestSample.seconds)) bestSample = s;
    }
    return bestSample;
}

std::string databaseFor(const fs::path& cache, int64_t positions) {
    const fs::path file = cache / ("demo-" + std::to_string(positions) + ".sqlite");
    if (!fs::exists(file)) {
        std::fprintf(stderr, "Erzeuge %s ...\n", file.c_str());
        // In a child, so that the generator's memory never becomes part of a measurement.
        const pid_t pid = fork();
        if (pid == 0) {
            host::demo::generate("sqlite:" + file.string(), positions, 1);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "Die Demo-Datenbank %s konnte nicht erzeugt werden.\n", file.c_str());
            std::exit(1);
        }
    }
    return "sqlite:" + file.string();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path cache;
    int repeat = 3;
    bool quick = false;
    std::string only;  // "plz" or "order": that form's cases alone
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--cache") && i + 1 < argc) {
            cache = argv[++i];
        } else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--quick")) {
            quick = true;
        } else if (!std::strcmp(argv[i], "--form") && i + 1 < argc && (!std::strcmp(argv[i + 1], "plz") || !std::strcmp(argv[i + 1], "order"))) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "Aufruf: %s --cache VERZEICHNIS [--repeat N] [--quick] [--form plz|order]\n", argv[0]);
            return 2;
        }
    }
    if (cache.empty()) {
        std::fprintf(stderr, "Aufruf: %s --cache VERZEICHNIS [--repeat N] [--quick] [--form plz|order]\n", argv[0]);
        return 2;
    }
    fs::create_directories(cache);
    const fs::path work = fs::temp_directory_path() / ("velmora-bench-export-" + std::to_string(getpid()));
    fs::create_directories(work);

    std::vector<Case> cases = {{"PLZ", 100000, false},        {"PLZ", 1000000, false}, {"PLZ", 3000000, false},
                               {"je Auftrag", 100000, true}, {"je Auftrag", 300000, true}};
    if (quick) cases = {{"PLZ", 100000, false}, {"je Auftrag", 100000, true}};

    std::printf("%-11s %10s %8s %10s %10s %7s %10s %10s %9s %11s %8s\n", "Form", "Positionen", "Zeilen", "Export s", "Boden s",
                "Faktor", "us/Pos.", "Export MiB", "Boden MiB", "Host seq. s", "Faktor H");
    for (const Case& c : cases) {
        if (!only.empty() && only != (c.perOrder ? "order" : "plz")) continue;
        const std::string location = databaseFor(cache, c.positions);
        const Sample exp = best(repeat, [&] { return measureExport(location, c.perOrder, work); });
        const Sample floor = best(repeat, [&] { return measureEngineFloor(location, c.perOrder, work); });
        const Sample host = best(repeat, [&] { return measureFloor(location, c.perOrder, work, false); });
        std::printf("%-11s %10lld %8ld %10.3f %10.3f %7.2f %10.2f %10.1f %9.1f %11.3f %8.2f%s\n", c.name,
                    static_cast<long long>(c.positions), exp.lines, exp.seconds, floor.seconds,
                    floor.seconds > 0 ? exp.seconds / floor.seconds : 0.0,
                    exp.seconds * 1e6 / static_cast<double>(c.positions), exp.peakKiB / 1024.0,
                    floor.peakKiB / 1024.0, host.seconds, host.seconds > 0 ? exp.seconds / host.seconds : 0.0,
                    exp.ok && floor.ok && host.ok ? "" : "  (fehlgeschlagen)");
        std::fflush(stdout);
    }

    // A list that cannot fit a worksheet: the refusal beside the time of its main statement.
    if (!quick && only != "plz") {
        const std::string location = databaseFor(cache, 1000000);
        const Sample refused = best(repeat, [&] {
            Report r = measureExport(location, true, work);
            r.ok = !r.ok;  // the refusal is the expected outcome
            return r;
        });
        const Sample mainOnly = best(repeat, [&] { return measureEngineFloor(location, true, work, true); });
        std::printf("\nAblehnung (je Auftrag, 1000000 Positionen, %ld Zeilen): %.3f s; Hauptabfrage allein: %.3f s; "
                    "Faktor %.2f%s\n",
                    mainOnly.lines, refused.seconds, mainOnly.seconds,
                    mainOnly.seconds > 0 ? refused.seconds / mainOnly.seconds : 0.0,
                    refused.ok ? "" : "  (nicht abgelehnt!)");
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
