#pragma once
// The progress list of an export run: time-stamped lines "hh:mm:ss: text" in the list box on
// the third page of the export dialog's tab control, while the host's input and the two
// criteria pages are locked.
//
// A run is in progress exactly while page 0 is disabled: InitializeLst locks (host input off,
// pages 0 and 1 disabled, page 2 shown and selected) and InfoReady unlocks, once; a second
// InfoReady in the same run, or one outside a run, changes nothing. The clock is injected so
// that the time stamps can be tested.

#include <cstdint>
#include <functional>
#include <string>

namespace velmora::ui {
class ListBox;
class TabControl;
}  // namespace velmora::ui

namespace velmora::exporter {

struct TimeOfDay {
    int hours = 0;  // 0..23
    int minutes = 0;
    int seconds = 0;
};
using Clock = std::function<TimeOfDay()>;

// The local time of the machine.
TimeOfDay localTimeOfDay();

class ProgressList {
public:
    static constexpr int32_t kCriteriaPage = 0;
    static constexpr int32_t kClassesPage = 1;
    static constexpr int32_t kProgressPage = 2;

    ProgressList(ui::ListBox& List1, ui::TabControl& SSTab1, Clock clock = localTimeOfDay);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Starts the list of a run and locks input. A failure is reported for "InitializeLst".
    void InitializeLst();
    // Adds a line, or replaces the last one when replaceLast is true. Never fails: a failing
    // step is skipped.
    void InfoLine(const std::string& text, bool replaceLast);
    // Ends the list of a run and unlocks input; nothing outside a run. A failure is reported
    // for "InfoReady" (ErrorHandler gives the host its input back).
    void InfoReady();

    // True between InitializeLst and InfoReady (page 0 disabled).
    bool runInProgress() const;

    // "hh:mm:ss: " + text.
    static std::string stampedLine(const TimeOfDay& time, const std::string& text);

private:
    std::string stamped(const std::string& text) const;

    ui::ListBox& m_list;
    ui::TabControl& m_tab;
    Clock m_clock;
};

}  // namespace velmora::exporter
