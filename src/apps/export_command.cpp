// `velmora export`: the sales list export without a window, for scheduled runs and the demo.
//
// It opens a host session (configuration, settings store, company database, server object),
// fills the plug-in session from it, loads the export dialog SalesStatistic headlessly with the
// scripted toolkit (its load restores the remembered criteria), sets the dialog's controls from
// the flags and presses "&Exportieren". Progress lines go to standard error as they come, every
// message box is printed there, and the path of the workbook goes to standard output.
//
// Criteria: without --last the command line alone decides (flags, else the defaults: whole
// period, all postal codes, all groups, all classes, no single customer, "gruppiert nach PLZ",
// with headline, .xls); with --last the remembered criteria of the dialog (the workbook format
// among them) stay and given flags override them one by one. The criteria are stored again only
// with --remember.
//
// Exit codes: 0 written (or dry run shown), 1 error (also a failure the error dialog reported
// in a run that still wrote the workbook, and a result that standard output does not take),
// 2 wrong call (flags, unknown group, class or customer, a date the date box cannot hold),
// 3 no data, 4 not carried out (hints not confirmed, refused, file exists), 128 + the signal
// when SIGINT or SIGTERM stopped it. The code is read from the run's outcome (kOutcomeExits),
// and the dialog's boxes are answered by their identity, never by their titles or buttons.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/commands.h"
#include "dialogs/sales_statistic.h"
#include "export/criteria_settings.h"
#include "export/export_criteria.h"
#include "export/run/target_file.h"
#include "host/db/database_location.h"
#include "host/db/open_database.h"
#include "host/db/text_fold.h"
#include "host/demo/demo_company.h"
#include "host/host_config.h"
#include "host/host_session.h"
#include "host/plugin_server.h"
#include "host/settings_store.h"
#include "plugin/plugin.h"
#include "session/dates.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"
#include "session/stop_request.h"
#include "session/system_error.h"
#include "session/user_directories.h"
#include "ui/scripted_toolkit.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;

enum ExitCode { kWritten = 0, kError = 1, kUsage = apps::kWrongCall, kNoData = 3, kNotDone = 4 };

// A customer group named on the command line: one of a comma-separated --groups list, or the
// whole value of a --group (a short name that may hold commas).
struct GroupName {
    std::string name;
    bool fromList = false;  // --groups
};

struct ExportOptions {
    std::string db;
    std::optional<int32_t> company;
    std::string from, to;
    std::optional<std::string> plzFrom, plzTo;
    bool allGroups = false;
    std::vector<std::string> groupLists, groupNames, classLists;  // --groups, --group, --classes
    std::vector<GroupName> groups;                                // from the three, when read
    std::vector<std::string> classes;
    std::optional<int32_t> customer;
    std::string form;     // "plz", "order" or "" (not given)
    std::string format;   // "xls", "xlsx" or "" (not given)
    bool charts = false;  // --charts: the worksheet "Auswertung" (implies xlsx)
    bool noHeadline = false;
    bool last = false;
    std::string dir;
    std::string ifExists = "new";
    bool yes = false;
    bool dryRun = false;
    bool remember = false;
    bool anyOption = false;  // some option was given on the command line
};

// A refusal of the command line itself (exit code 2), with its German message.
struct UsageError {
    std::string message;
};

std::string crlfToLf(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// A date as the date box takes it (dates::parseTypedDate) as a day number. The box holds day
// numbers from 1 (31.12.1899) on; a text it would not take is refused, never read as "no date".
int32_t dayNumberOf(const std::string& text, const char* flag) {
    const std::optional<int32_t> day = dates::parseTypedDate(text);
    if (!day) {
        throw UsageError{std::string("Datum nicht lesbar: '") + text + "' bei " + flag +
                         "; erwartet wird TT.MM.JJJJ, T.M.JJ, TTMMJJJJ oder MM.JJJJ, frühestens "
                         "der 31.12.1899."};
    }
    return *day;
}

// The end date as the dialog's end rule reads it (up to the day before the same day one month
// later): refused when that period would end after 31.12.9999, the last day a date can hold.
int32_t endDayNumberOf(const std::string& text) {
    const int32_t day = dayNumberOf(text, "--to");
    if (exporter::periodEndPassesLastDay(day)) {
        throw UsageError{"Das Enddatum '" + text +
                         "' bei --to ist zu spät: der Zeitraum endet einen Monat nach diesem Tag "
                         "(ohne ihn), also nach dem 31.12.9999. Das späteste Enddatum ist der "
                         "01.12.9999 (oder 12.9999): bis 31.12.9999."};
    }
    return day;
}

// The values of a list option (--groups, --classes): each given value split at its commas, blanks
// around an entry dropped. An empty entry ("A,,B", ",") is refused.
std::vector<std::string> listEntries(const std::vector<std::string>& values, const char* flag) {
    std::vector<std::string> entries;
    for (const std::string& value : values) {
        size_t start = 0;
        for (;;) {
            const size_t comma = value.find(',', start);
            const std::string entry = exporter::trimBlanks(value.substr(
                start, comma == std::string::npos ? std::string::npos : comma - start));
            if (entry.empty()) {
                throw UsageError{std::string("Leerer Eintrag bei ") + flag + ": '" + value +
                                 "'. Die Einträge werden durch Komma getrennt."};
            }
            entries.push_back(entry);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return entries;
}

// A whole number on the command line: decimal digits only, 0 to 2147483647, leading zeros
// dropped (CLI11 alone would also take a sign, blanks, "0x10" as 16, "010" as 8 and "0b11").
CLI::Validator decimalNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            constexpr int64_t kLargest = 2147483647;
            int64_t value = 0;
            for (const char c : text) {
                if (c < '0' || c > '9') {
                    value = -1;
                    break;
                }
                value = value * 10 + (c - '0');
                if (value > kLargest) break;
            }
            if (text.empty() || value < 0 || value > kLargest) {
                return "Der Wert '" + text +
                       "' ist keine Zahl; erwartet werden nur die Ziffern 0 bis 9, höchstens "
                       "2147483647.";
            }
            text = std::to_string(value);
            return {};
        },
        "");
}

// ------------------------------------------------------------------------------------------
// Progress lines to standard error: new lines as they come; a line that replaces the last one
// (the per-record counter) overwrites it on a terminal and is held back otherwise, so that a
// log shows the summary line instead of one counter line per record.
class ProgressPrinter {
public:
    explicit ProgressPrinter(ui::ListBox& list)
        : m_list(list), m_tty(::isatty(STDERR_FILENO) == 1) {
        m_id = m_list.observe([this](ui::Change change) {
            if (change == ui::Change::Items) onItems();
        });
    }
    ~ProgressPrinter() {
        flush();
        m_list.unobserve(m_id);
    }
    void flush() {
        if (m_tty && m_onCounter) std::fputs("\n", stderr);
        if (!m_tty && !m_held.empty()) std::fprintf(stderr, "%s\n", m_held.c_str());
        m_held.clear();
        m_onCounter = false;
        std::fflush(stderr);
    }

private:
    void onItems() {
        const int32_t count = m_list.listCount();
        if (count < m_count) {  // the last line is being replaced
            m_count = count;
            m_replacing = true;
            return;
        }
        if (count == 0 || count == m_count) return;
        m_count = count;
        const std::string& line = m_list.item(count - 1);
        if (m_replacing) {
            m_replacing = false;
            if (m_tty) {
                const auto now = std::chrono::steady_clock::now();
                if (now - m_lastPaint < std::chrono::milliseconds(50) &&
                    line.find("Exportiere Datensatz") != std::string::npos) {
                    return;
                }
                m_lastPaint = now;
                std::fprintf(stderr, "\r\033[K%s", line.c_str());
                m_onCounter = true;
            } else {
                m_held = line;
            }
            std::fflush(stderr);
            return;
        }
        flush();
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }

    ui::ListBox& m_list;
    bool m_tty;
    int m_id = 0;
    int32_t m_count = 0;
    bool m_replacing = false;
    bool m_onCounter = false;
    std::string m_held;
    std::chrono::steady_clock::time_point m_lastPaint{};
};

// ------------------------------------------------------------------------------------------
// The host side: a session over the host's configuration, settings store and database.
// A folder of the run's own under the temporary folder, removed with the object.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "velmora-probelauf-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw Failure(FailureCategory::File, failure_number::kPermissionDenied,
                          std::string("Ein vorübergehender Ordner kann nicht angelegt werden: ") +
                              velmora::session::systemErrorText(errno));
        }
        path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

struct CommandSession {
    std::unique_ptr<ScratchFolder> scratch;  // destroyed last, after the database that reads it
    std::shared_ptr<host::SettingsStore> settings;
    std::shared_ptr<hostapi::Database> database;
    std::unique_ptr<host::PluginServer> server;
    // The plug-in object itself, in this process: its message 1 fills the session as it does
    // when the host loads the library. Released first, before the server it points to.
    std::unique_ptr<plugin::Plugin> plugin;

    ~CommandSession() {
        plugin.reset();
        session::resetSessionValues();
    }
};

// Hands the plug-in its server and sends message 1, as the host's loader does.
std::unique_ptr<plugin::Plugin> attachPlugin(host::PluginServer& server) {
    // Message 2 is never sent here: the command drives the export dialog itself, without a window.
    auto component = std::make_unique<plugin::Plugin>([] {});
    component->setPluginServer(&server);
    component->setPluginID(1);
    std::string parameter;
    component->Message(1, parameter);
    // Without a window nobody can choose a directory: the command line gives it.
    session::supportServices().setDirectoryChooser(
        [](hostapi::WindowRef, const std::string&, const std::string&) { return std::string(); });
    return component;
}

// False only when the company table answers and holds no such company; a database whose
// table cannot be read is left to the dialog's load, which reports it.
bool companyExists(hostapi::Database& database, int32_t companyId) {
    try {
        auto rs = database.OpenRecordset("SELECT CompCompId FROM Company WHERE CompCompId = " +
                                         std::to_string(companyId));
        const bool found = !rs->IsEOF();
        rs->CloseMe();
        return found;
    } catch (const Failure&) {
        return true;
    }
}

// The session's settings store alone: enough to tell whether a run with --last can start,
// before anything is created for the company.
std::unique_ptr<CommandSession> openSettings(const ExportOptions& o) {
    auto s = std::make_unique<CommandSession>();
    // A dry run changes no file: not even a damaged store is moved aside.
    s->settings = std::make_shared<host::SettingsStore>(
        host::configDirectory(),
        o.dryRun ? host::SettingsStore::Access::ReadOnly : host::SettingsStore::Access::ReadWrite);
    return s;
}

// The company database (the demo company created on first use) and the plug-in on it.
void openCompany(const ExportOptions& o, CommandSession& s) {
    host::HostConfig config = host::loadHostConfig();
    if (o.company) config.companyId = *o.company;
    std::string location = o.db.empty() ? config.database : o.db;
    config.database = location;
    if (location == host::demo::defaultDemoLocation()) {
        std::error_code ec;
        const fs::path target = host::parseDatabaseLocation(location).target;
        if (o.dryRun && !fs::exists(fs::symlink_status(target, ec))) {
            // A dry run creates nothing: the demo company it reads lives in a folder of its own
            // for the length of the run.
            s.scratch = std::make_unique<ScratchFolder>();
            location = "sqlite:" + (s.scratch->path / "demo.sqlite").string();
            host::demo::generate(location, host::demo::kDefaultPositions, 1);
            std::cerr << "Probelauf: Die Demo-Datenbank " << host::maskedLocation(config.database)
                      << " gibt es noch nicht; sie wird nicht angelegt, der Probelauf liest eine "
                         "vorübergehende.\n";
        } else if (host::demo::ensureDemoDatabase(location)) {
            std::cerr << "Demo-Datenbank angelegt: " << host::maskedLocation(location) << "\n";
        }
    }
    s.database = host::openDatabase(location);
    if (o.company && !companyExists(*s.database, *o.company)) {
        throw UsageError{"Die Firma " + std::to_string(*o.company) +
                         " (--company) gibt es in dieser Datenbank nicht."};
    }
    s.server = std::make_unique<host::PluginServer>(config, s.database, s.settings);
    s.plugin = attachPlugin(*s.server);
}

// ------------------------------------------------------------------------------------------
// Message boxes: printed, and answered as the flags say, each by what it is.
ui::ScriptedToolkit::Policy boxPolicy(const ExportOptions& o) {
    const bool confirmHints = o.yes || !o.anyOption;
    return [&o, confirmHints](const ui::MessageBoxRequest& box) {
        const bool marked =
            !box.title.empty() && (box.title.back() == ':' || box.title.back() == '!');
        std::cerr << box.title << (marked ? " " : ": ") << crlfToLf(box.text) << "\n";
        switch (box.id) {
            case ui::MessageId::ExportHints:
                if (!confirmHints) return ui::MsgResult::Cancel;
                if (!o.yes) std::cerr << "(Hinweise bestätigt: Aufruf ohne Angaben)\n";
                return ui::MsgResult::OK;
            case ui::MessageId::FileExists:
                if (o.ifExists == "overwrite") return ui::MsgResult::Yes;
                if (o.ifExists == "new") return ui::MsgResult::No;
                return ui::MsgResult::Cancel;
            default:  // a result or a refusal: read, and closed
                return ui::Toolkit::closeResult(box.buttons);
        }
    };
}

// The exit code of each way an export run ends, and what the command adds to the run's own
// messages: the one place that decides them.
struct OutcomeExit {
    exporter::ExportOutcome outcome;
    int code;
    const char* note;  // nullptr: the run's messages say it all
};
constexpr int kStoppedBase = 128;  // a stopped run ends with 128 + the signal
constexpr OutcomeExit kOutcomeExits[] = {
    {exporter::ExportOutcome::Written, kWritten, nullptr},
    {exporter::ExportOutcome::NoData, kNoData, nullptr},
    {exporter::ExportOutcome::InputRefused, kNotDone, nullptr},
    {exporter::ExportOutcome::HintsRefused, kNotDone,
     "Die Hinweise wurden nicht bestätigt; mit --yes wird der Export trotzdem durchgeführt."},
    {exporter::ExportOutcome::FileExists, kNotDone,
     "Die Zieldatei existiert bereits (--if-exists stop); nichts geschrieben."},
    {exporter::ExportOutcome::FileKept, kNotDone, nullptr},
    {exporter::ExportOutcome::TooLarge, kNotDone, nullptr},
    {exporter::ExportOutcome::Failed, kError,
     "Der Export ist fehlgeschlagen (siehe Fehlermeldung)."},
    {exporter::ExportOutcome::NoDirectory, kError, "Der Export wurde nicht durchgeführt."},
    {exporter::ExportOutcome::NotRun, kError, "Der Export wurde nicht durchgeführt."},
    {exporter::ExportOutcome::Stopped, kStoppedBase, nullptr},  // the line comes with the code
};

// Prints the outcome's note and gives its exit code.
int exitCodeOf(exporter::ExportOutcome outcome) {
    for (const OutcomeExit& entry : kOutcomeExits) {
        if (entry.outcome != outcome) continue;
        if (entry.note != nullptr) std::cerr << "velmora export: " << entry.note << "\n";
        return entry.code == kStoppedBase ? kStoppedBase + session::stopSignal() : entry.code;
    }
    return kError;
}

// ------------------------------------------------------------------------------------------
// Setting the dialog's controls from the flags.

// The names quoted, so that one sees where a name ends (short names may hold commas and blanks).
std::string quotedList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "'" : ", '") + name + "'";
    return list.empty() ? "(keine)" : list;
}

// Marks the groups named: the short name exactly, else the first that is equal ignoring letter
// case (Unicode case folding, as the host's search does).
void selectGroups(dialogs::SalesStatistic& d, const std::vector<GroupName>& wanted) {
    exporter::SelectionTable& t = d.criteria.GroupTable;
    for (int32_t r = 1; r <= t.lastRow(); ++r) t.setCell(r, exporter::group_column::kFlag, "0");
    for (const GroupName& group : wanted) {
        const std::string& name = group.name;
        int32_t found = 0;
        for (int32_t r = 1; r <= t.lastRow() && !found; ++r) {
            if (t.cell(r, exporter::group_column::kShortName) == name) found = r;
        }
        const std::string folded = host::foldCase(name);
        for (int32_t r = 1; r <= t.lastRow() && !found; ++r) {
            if (host::foldCase(t.cell(r, exporter::group_column::kShortName)) == folded) found = r;
        }
        if (!found) {
            std::vector<std::string> known;
            std::string withComma;
            for (int32_t r = 1; r <= t.lastRow(); ++r) {
                known.push_back(t.cell(r, exporter::group_column::kShortName));
                if (withComma.empty() && known.back().find(',') != std::string::npos)
                    withComma = known.back();
            }
            std::string message = "Die Kundengruppe '" + name +
                                  "' gibt es nicht. Vorhandene Kundengruppen: " + quotedList(known);
            if (group.fromList && !withComma.empty()) {
                message +=
                    ". --groups trennt die Namen an den Kommas; ein Name mit Komma wird "
                    "einzeln mit --group angegeben, etwa --group '" +
                    withComma + "'.";
            }
            throw UsageError{message};
        }
        t.setCell(found, exporter::group_column::kFlag, "-1");
    }
}

void selectClasses(dialogs::SalesStatistic& d, const std::vector<std::string>& wanted) {
    exporter::SelectionTable& t = d.criteria.ProdClsTable;
    for (int32_t r = 1; r <= t.lastRow(); ++r) t.setCell(r, exporter::class_column::kFlag, "0");
    for (const std::string& code : wanted) {
        int32_t found = 0;
        for (int32_t r = 1; r <= t.lastRow() && !found; ++r) {
            if (t.cell(r, exporter::class_column::kCode) == code) found = r;
        }
        if (!found) {
            std::string known;
            for (int32_t r = 1; r <= t.lastRow(); ++r) {
                known += (known.empty() ? "" : ", ") + t.cell(r, exporter::class_column::kCode) +
                         " (" + t.cell(r, exporter::class_column::kDescription) + ")";
            }
            throw UsageError{"Die Produktklasse '" + code +
                             "' gibt es bei dieser Firma nicht. Vorhandene Produktklassen: " +
                             (known.empty() ? "(keine)" : known)};
        }
        t.setCell(found, exporter::class_column::kFlag, "-1");
    }
}

// A failure of the run outside the dialog (exit code 1), with its German message.
struct RunError {
    std::string message;
};

// An absolute folder that names what the kernel means by `dir`: ".." after a symbolic link is
// the link target's parent, so a path with ".." is resolved; any other is only made absolute.
std::string kernelFolder(const std::string& dir) {
    const fs::path absolute = fs::absolute(dir);
    bool parentStep = false;
    for (const fs::path& part : absolute) parentStep = parentStep || part == "..";
    if (!parentStep) return absolute.lexically_normal().string();
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec)
        throw RunError{"Das Exportverzeichnis '" + dir +
                       "' kann nicht aufgelöst werden: " + velmora::session::systemErrorText(ec)};
    return resolved.string();
}

// The export directory the run writes into (absolute). A scheduled run with --last writes where
// the dialog last exported, or fails: it never moves to another folder on its own.
std::string exportDirectory(const ExportOptions& o, const dialogs::SalesStatistic& d) {
    if (!o.dir.empty()) return kernelFolder(o.dir);
    const std::string remembered = d.txtTargetDir.text();
    if (o.last && !remembered.empty()) {
        if (!exporter::passesDirectoryTest(remembered)) {
            throw RunError{"Das gemerkte Exportverzeichnis '" + remembered +
                           "' gibt es nicht mehr. Der Export wurde nicht durchgeführt; ein anderes "
                           "Verzeichnis "
                           "kann mit --dir angegeben werden."};
        }
        return remembered;
    }
    return exporter::defaultExportDirectory();
}

// Standard output carries the result; a result that cannot be written there is a failure.
void printResult(const std::string& text) {
    std::cout << text << std::flush;
    if (!std::cout) {
        const int error = errno;
        std::cout.clear();
        throw RunError{
            std::string("Das Ergebnis kann nicht auf die Standardausgabe geschrieben werden: ") +
            velmora::session::systemErrorText(error != 0 ? error : EIO)};
    }
}

void applyOptions(const ExportOptions& o, dialogs::SalesStatistic& d) {
    const bool base =
        !o.last;  // without --last every criterion gets the flag's value or its default
    if (base || !o.from.empty())
        d.Dates[0].setValue(o.from.empty() ? 0 : dayNumberOf(o.from, "--from"));
    if (base || !o.to.empty()) d.Dates[1].setValue(o.to.empty() ? 0 : endDayNumberOf(o.to));
    if (base || o.plzFrom) d.txtPLZ[0].setText(o.plzFrom.value_or(""));
    if (base || o.plzTo) d.txtPLZ[1].setText(o.plzTo.value_or(""));

    if (!o.groups.empty()) {
        d.chkGrpIndipendent.setValue(ui::kUnchecked);
        selectGroups(d, o.groups);
    } else if (o.allGroups || base) {
        d.chkGrpIndipendent.setValue(ui::kChecked);
        if (base) selectGroups(d, {});
    }

    if (!o.classes.empty()) {
        d.chkSpecProdClsSums.setValue(ui::kChecked);
        selectClasses(d, o.classes);
    } else if (base) {
        d.chkSpecProdClsSums.setValue(ui::kUnchecked);
        selectClasses(d, {});
    }

    std::string form = o.form;
    if (form.empty() && o.customer) form = "order";
    if (form.empty() && base) form = "plz";
    if (form == "plz" && o.customer) {
        throw UsageError{"--customer gilt nur für die Detailausgabe je Auftrag (--form order)."};
    }
    if (!form.empty()) d.optExport[form == "plz" ? 0 : 1].setValue(true);

    if (o.customer || base) {
        d.criteria.SelClientAddrId = o.customer.value_or(0);
        d.SetAddrData();
        if (o.customer && (*o.customer == 0 || d.criteria.SelClientAddrId != *o.customer)) {
            throw UsageError{"Den Kunden mit der Adress-ID " + std::to_string(*o.customer) +
                             " gibt es nicht (kein Hauptdatensatz der Adresse)."};
        }
    }
    if (base || o.noHeadline)
        d.chkNoHeadline.setValue(o.noHeadline ? ui::kChecked : ui::kUnchecked);
    std::string format = o.format;
    if (format.empty() && o.charts) format = "xlsx";
    if (format == "xls" && o.charts) {
        throw UsageError{"--charts gilt nur für die Excel-Arbeitsmappe (--format xlsx)."};
    }
    if (base || !format.empty()) d.optFileFormat[format == "xlsx" ? 1 : 0].setValue(true);
    if (base || o.charts) d.chkCharts.setValue(o.charts ? ui::kChecked : ui::kUnchecked);

    d.SSDBGrid1.reBind();
    d.SSDBGrid2.reBind();
}

// ------------------------------------------------------------------------------------------

int dryRun(const ExportOptions& o, dialogs::SalesStatistic& d, const std::string& dir) {
    exporter::PreparedExport prepared;
    if (!d.exportRun().buildStatements(prepared)) return exitCodeOf(d.exportRun().lastOutcome());
    const std::string part = exporter::safeFileNamePart(prepared.FileNamePart);
    const sheet::WorkbookFormat format =
        d.optFileFormat[1].value() ? sheet::WorkbookFormat::Xlsx : sheet::WorkbookFormat::Xls;
    fs::path target = exporter::targetFileName(dir, part, 0, format);
    std::string note;
    if (exporter::findFileIgnoringCase(target)) {
        const std::optional<int32_t> free = exporter::firstFreeNumber(dir, part, 0, format);
        if (o.ifExists == "new" && free) {
            note = " (" + target.filename().string() + " existiert bereits)";
            target = exporter::targetFileName(dir, part, *free, format);
        } else {
            note = o.ifExists == "overwrite" ? " (existiert, wird überschrieben)"
                                             : " (existiert, Export würde abgebrochen)";
        }
    }
    printResult("MainSql:        " + prepared.MainSql + "\n" + "ClassAmountSql: " +
                prepared.ClassAmountSql + "\n" + "ClassListSql:   " + prepared.ClassListSql + "\n" +
                "OutputForm:     " + std::to_string(prepared.OutputForm) + "\n" +
                "Headline:       " + prepared.Headline + "\n" +
                "Zieldatei:      " + target.string() + note + "\n");
    return kWritten;
}

// True when an export has remembered its criteria in the store (they are written together,
// "LowerDate" first).
bool hasRememberedCriteria(host::SettingsStore& store) {
    Value value;
    store.GetKeyValue(hostapi::kHkeyCurrentUser, exporter::kSettingsSection, "LowerDate", value,
                      hostapi::kValueText);
    return !value.isNull();
}

// `written` tells whether a workbook took its name (or the dry run printed what it would do).
int runExport(const ExportOptions& o, bool& written) {
    // A closed standard output would hand its number to the first file opened: refuse first.
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) {
        std::cerr << "velmora export: Die Standardausgabe ist geschlossen; das Ergebnis kann nicht "
                     "ausgegeben werden.\n";
        return kError;
    }
    std::unique_ptr<CommandSession> session = openSettings(o);
    // A store that cannot be used is reported here, once, and reads as empty from now on: a run
    // that names its criteria goes on, a run that depends on the remembered ones cannot.
    const std::optional<std::string> problem = session->settings->takeProblem();
    if (problem) std::cerr << "velmora export: Warnung: " << *problem << "\n";
    if (o.last && (problem || !hasRememberedCriteria(*session->settings))) {
        std::cerr
            << "velmora export: Mit --last fehlen die gemerkten Kriterien; der Export wurde nicht "
               "durchgeführt.\n";
        return kError;
    }
    openCompany(o, *session);
    auto* errorBox = dynamic_cast<host::ErrorBox*>(session::HostErrorBox.get());
    const int errorsBefore = errorBox ? errorBox->shownCount() : 0;

    ui::ScriptedToolkit toolkit;
    toolkit.setPolicy(boxPolicy(o));
    dialogs::SalesStatistic dialog(toolkit);
    int result = kError;
    bool dryRunDone = false;  // its result and note are out: nothing is added to them
    std::optional<UsageError> usage;
    std::optional<RunError> runError;
    bool rememberFailed = false;
    int errorsOfTheExport = 0;  // error dialogs up to the end of the export, before remembering

    toolkit.whenShown("SalesStatistic", [&](ui::Form&) {
        if (errorBox && errorBox->shownCount() > errorsBefore)
            return;                                     // the load failed and said why
        if (!dialog.cmdFunctions[0].enabled()) return;  // no sales view: the load said so
        try {
            applyOptions(o, dialog);
        } catch (const UsageError& e) {
            usage = e;
            return;
        }
        std::string dir;
        try {
            dir = exportDirectory(o, dialog);
            if (o.dryRun) {
                result = dryRun(o, dialog, dir);
                dryRunDone = true;
                return;
            }
        } catch (const RunError& e) {
            runError = e;
            return;
        }
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            try {
                createFolders(dir, ec);
            } catch (const Failure& failure) {
                std::cerr << "velmora export: " << failure.description() << "\n";
                return;
            }
            if (ec) {
                std::cerr << "Das Exportverzeichnis '" << dir << "' kann nicht angelegt werden: "
                          << velmora::session::systemErrorText(ec) << "\n";
                return;
            }
            std::cerr << "Exportverzeichnis angelegt: " << dir << "\n";
        }
        dialog.txtTargetDir.setText(dir);
        dialog.exportRun().setRememberCriteria(false);
        dialog.exportRun().setNextFreeNameWhenTaken(o.ifExists == "new");
        dialog.exportRun().generator().setLargerFormatHint(
            exporter::ExcelFileGenerator::kCommandLargerFormatHint);
        ProgressPrinter printer(dialog.List1);
        dialog.cmdFunctions[0].userClick();
        printer.flush();
        errorsOfTheExport = errorBox ? errorBox->shownCount() : 0;
        if (dialog.exportRun().lastExportSucceeded()) {
            if (o.remember) {
                // The criteria and the folder are one change of the store, as one run's.
                try {
                    hostapi::changeTogether(session::hostRegistry(), [&] {
                        dialog.StoreSettings();
                        if (errorBox && errorBox->shownCount() > errorsOfTheExport) {
                            rememberFailed = true;
                            return;
                        }
                        session::hostRegistry().SetKeyValue(hostapi::kHkeyCurrentUser,
                                                            exporter::kSettingsSection, "ExportDir",
                                                            Value(dir), hostapi::kValueText);
                    });
                } catch (const Failure& failure) {
                    std::cerr << "velmora export: " << failure.description() << "\n";
                    rememberFailed = true;
                }
            }
            try {
                printResult(dialog.exportRun().lastFileName() + "\n");
                result = kWritten;
            } catch (const RunError& e) {
                runError = e;
            }
        }
    });
    dialog.showModal(hostapi::WindowRef{});
    written = result == kWritten || dialog.exportRun().lastExportSucceeded();
    if (!written && session::stopSignal() != 0) return kError;  // the caller says why

    if (usage) {
        std::cerr << "velmora export: " << usage->message << "\n";
        return kUsage;
    }
    if (runError) {
        std::cerr << "velmora export: " << runError->message << "\n";
        return kError;
    }
    const bool failureReported =
        (errorBox && errorBox->shownCount() > errorsBefore) || rememberFailed;
    // A line that failed leaves a workbook without it: written, and still a failure.
    if (result == kWritten && errorBox && errorsOfTheExport > errorsBefore) {
        std::cerr << "velmora export: Die Datei wurde geschrieben, aber während des Exports wurde "
                     "ein Fehler gemeldet "
                     "(siehe Fehlermeldung); sie ist nicht vollständig.\n";
        return kError;
    }
    if (result == kWritten && rememberFailed) {
        std::cerr << "velmora export: Die Datei wurde geschrieben; die Kriterien konnten nicht "
                     "gemerkt werden (--remember).\n";
        return kError;
    }
    if (result == kWritten || dryRunDone) return result;
    // A failure reported before the run (the dialog's load) ends it as failed as well.
    return exitCodeOf(failureReported && !written ? exporter::ExportOutcome::Failed
                                                  : dialog.exportRun().lastOutcome());
}

}  // namespace

namespace velmora::apps {

void addExportCommand(CLI::App& app, CommandContext& context) {
    auto o = std::make_shared<ExportOptions>();
    CLI::App* c =
        app.add_subcommand("export", "Exportiert eine Umsatzliste als Excel-Datei (ohne Fenster)");
    c->add_option("--db", o->db,
                  "Firmendatenbank: sqlite:PFAD oder postgresql://... (Vorgabe: host.conf, sonst "
                  "die Demo-Datenbank)");
    c->add_option("--company", o->company, "Firmennummer (Vorgabe: host.conf, sonst 1)")
        ->transform(decimalNumber())
        ->type_name("ZAHL");
    c->add_option(
        "--from", o->from,
        "Beginn des Zeitraums: TT.MM.JJJJ, T.M.JJ, TTMMJJJJ oder MM.JJJJ (ein Monat: sein Erster)");
    c->add_option("--to", o->to,
                  "Ende des Zeitraums wie im Dialog, dieselben Formen: ein Monat oder sein Erster "
                  "bis Monatsende, sonst einen Monat ab diesem Tag, ohne ihn");
    c->add_option("--plz-from", o->plzFrom, "untere PLZ");
    c->add_option("--plz-to", o->plzTo, "obere PLZ");
    CLI::Option* all = c->add_flag("--all-groups", o->allGroups,
                                   "unabhängig von Kundengruppen (Vorgabe ohne --last)");
    // Each occurrence of a list option takes one value, split here (listEntries), so that a value
    // such as "," never lets the next flag be read as a value.
    auto listOption = [c](const std::string& name, std::vector<std::string>& values,
                          const std::string& help, const std::string& typeName) {
        return c->add_option(name, values, help)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->type_name(typeName);
    };
    CLI::Option* groups =
        listOption("--groups", o->groupLists,
                   "nur diese Kundengruppen (Kurzbezeichnungen, durch Komma getrennt)", "NAME,...");
    CLI::Option* group = listOption("--group", o->groupNames,
                                    "nur diese Kundengruppe (eine Kurzbezeichnung, auch mit "
                                    "Komma; mehrfach angebbar, neben --groups)",
                                    "NAME");
    all->excludes(groups);
    all->excludes(group);
    listOption("--classes", o->classLists,
               "Summen nur für diese Produktklassen (Codes, durch Komma getrennt)", "CODE,...");
    c->add_option("--customer", o->customer,
                  "nur dieser Kunde (Adress-ID; Detailausgabe je Auftrag)")
        ->transform(decimalNumber())
        ->type_name("ZAHL");
    c->add_option("--form", o->form,
                  "plz: gruppiert nach PLZ (Vorgabe), order: Detailausgabe je Auftrag")
        ->check(CLI::IsMember({"plz", "order"}));
    c->add_option("--format", o->format,
                  "xls: Excel 97-2003 (Vorgabe), xlsx: Excel-Arbeitsmappe (bis 1.048.576 Zeilen)")
        ->check(CLI::IsMember({"xls", "xlsx"}));
    c->add_flag("--charts", o->charts,
                "mit Auswertung (Diagramme): zweites Arbeitsblatt mit Summen und Diagrammen "
                "(nur xlsx; ohne --format gilt xlsx)");
    c->add_flag("--no-headline", o->noHeadline, "keine Beschreibung in der ersten Zeile");
    c->add_flag("--last", o->last, "von den zuletzt im Dialog exportierten Kriterien ausgehen");
    c->add_option("--dir", o->dir, "Exportverzeichnis (Vorgabe: ~/Velmora-Export; wird angelegt)");
    c->add_option("--if-exists", o->ifExists,
                  "wenn die Datei existiert: overwrite, new (Vorgabe: Name mit _n) oder stop")
        ->check(CLI::IsMember({"overwrite", "new", "stop"}));
    c->add_flag("--yes", o->yes, "Hinweise zu offenen Kriterien bestätigen");
    c->add_flag("--dry-run", o->dryRun, "nur Abfragen und Zieldatei zeigen, nichts schreiben");
    c->add_flag("--remember", o->remember, "Kriterien und Verzeichnis für den Dialog merken");
    c->callback([o, c, &context] {
        for (const CLI::Option* option : c->get_options()) {
            if (option->get_name() != "--help" && option->count() > 0) o->anyOption = true;
        }
        // SIGINT and SIGTERM are recorded while the command runs; the export run stops at its
        // next step and cleans up, and the command ends with 128 + the signal. A signal that
        // comes once the workbook has its name changes nothing.
        session::StopOnSignals stopOnSignals(session::StopOnSignals::AfterStop::Keep);
        bool written = false;
        try {
            for (std::string& name : listEntries(o->groupLists, "--groups"))
                o->groups.push_back({std::move(name), true});
            for (const std::string& name : o->groupNames) {
                if (name.empty()) throw UsageError{"Bei --group fehlt der Name."};
                o->groups.push_back({name, false});
            }
            o->classes = listEntries(o->classLists, "--classes");
            context.exitCode = runExport(*o, written);
        } catch (const UsageError& e) {
            std::cerr << "velmora export: " << e.message << "\n";
            context.exitCode = kUsage;
        } catch (...) {
            const Failure failure = currentFailure(std::current_exception());
            std::cerr << "velmora export: " << failure.description() << "\n";
            context.exitCode = kError;
        }
        if (const int signal = session::stopSignal(); signal != 0 && !written) {
            std::cerr << "velmora export: Der Export wurde abgebrochen ("
                      << session::signalName(signal)
                      << "); es wurde keine Datei geschrieben, eine vorhandene Datei ist "
                         "unverändert.\n";
            context.exitCode = 128 + signal;
        }
        session::clearStopRequest();
    });
}

}  // namespace velmora::apps
