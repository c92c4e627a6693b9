#pragma once
// The maker's support library: services that every part of the plug-in uses besides the host's
// own. SupportServices is created with the Plugin object and reached through the session
// global of the same name.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "session/export_macro.h"
#include "session/host_api.h"
#include "session/value.h"

namespace velmora::support {

// What GridLook sets on a grid or drop-down: the house style of the maker's lists.
struct GridLookSettings {
    bool alternatingRows = true;
    bool boldHeader = true;
    int rowHeightPoints = 0;  // 0: the control's own
};

// A grid-like control that GridLook can style (the toolkit's grid and drop-down implement it).
class VELMORA_EXPORT GridLookTarget {
public:
    virtual ~GridLookTarget();
    virtual void applyLook(const GridLookSettings& look) = 0;
};

// The directory chooser that ChooseDirectory shows: owner window, prompt and the directory it
// opens at ("" for none) in, the chosen directory out ("" when none). The toolkit in use
// installs it (a dialog under Qt, a scripted answer on the command line and in tests).
using DirectoryChooser = std::function<std::string(
    hostapi::WindowRef owner, const std::string& prompt, const std::string& start)>;

class VELMORA_EXPORT Services {
public:
    Services();
    ~Services();

    void SetLanguage(int32_t& languageId);
    int32_t language() const { return m_language; }

    // The chooser, opened at `start` (the current directory, when there is one).
    std::string ChooseDirectory(hostapi::WindowRef owner, const std::string& prompt,
                                int32_t& options, const std::string& start = {});
    void setDirectoryChooser(DirectoryChooser chooser);

    // The directory as the export uses it: trailing separators removed (the root stays "/"),
    // "~" at the start expanded to the home directory; an existing directory is left as it is.
    std::string PrepareDirectory(const std::string& directory);

    // A date written in the host's date pattern (Format_Date of the session desktop) as a
    // literal of the host's SQL dialect: #mm/dd/yyyy#. Throws Failure when the text is no date.
    std::string SqlDateLiteral(const std::string& dateText);

    // Conversions of dynamically typed values. ValueToText gives "" for null; ValueToLong and
    // ValueToDouble give 0 for null and throw Failure (type mismatch) for a text that is no number.
    std::string ValueToText(const Value& value);
    int32_t ValueToLong(Value& value);
    double ValueToDouble(Value& value);

    void GridLook(GridLookTarget& grid);

    // Error and trace records, appended to the per-user log (one record a line). The database
    // reference may be replaced by the call; here it is handed back unchanged.
    void WriteErrorLog(std::shared_ptr<hostapi::Database>& database, int32_t kind,
                       int32_t companyId, const std::string& info107, int16_t settingsScopeId,
                       int16_t major, int16_t minor, int16_t revision, int32_t languageId,
                       int32_t info118, const std::string& text);
    void WriteTrace(std::shared_ptr<hostapi::Database>& database, int32_t kind, int32_t companyId,
                    const std::string& info107, int32_t settingsScopeId, int16_t major,
                    int16_t minor, int16_t revision, int32_t languageId, int32_t info118,
                    const std::string& source, const std::string& text, int32_t number,
                    const std::string& companyName);

    // Where the records go: $VELMORA_LOG_FILE, else $XDG_STATE_HOME/velmora/plugin.log
    // (~/.local/state/velmora/plugin.log).
    static std::string logFilePath();

private:
    int32_t m_language = 0;
    DirectoryChooser m_chooser;
};

}  // namespace velmora::support
