/*
 * Writes the progress lines of a run and switches the dialog between its locked and unlocked
 * state. No member records that a run is going on: the enabled state of the criteria page is read
 * back from the tab control, so InitializeLst must come before InfoReady, which otherwise returns
 * at once.
 */
#include "export/run/progress_list.h"

#include <cstdio>
#include <ctime>

#include "export/export_criteria.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"
#include "ui/list_box.h"
#include "ui/tab_control.h"

namespace velmora::exporter {
namespace {}  // namespace

TimeOfDay localTimeOfDay() {
    // A run writes a line for every record: the broken-down time is worked out once a second.
    thread_local std::time_t last = -1;
    // Each thread has its own cached time, so no lock is needed.
    thread_local TimeOfDay lastTime{};
    const std::time_t now = std::time(nullptr);
    // Compares for any difference, so a clock that is set back also refreshes the cache.
    if (now != last) {
        std::tm local{};
        localtime_r(&now, &local);
        lastTime = TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
        last = now;
    }
    return lastTime;
}

ProgressList::ProgressList(ui::ListBox& List1, ui::TabControl& SSTab1, Clock clock)
    : m_list(List1), m_tab(SSTab1), m_clock(std::move(clock)) {}

std::string ProgressList::stampedLine(const TimeOfDay& time, const std::string& text) {
    // Written for every record of a run: the digits are put in place without a format call.
    std::string line = "00:00:00: ";
    // The remainder keeps each part to two digits, as the template has room for no more.
    const int parts[3] = {time.hours % 100, time.minutes % 100, time.seconds % 100};
    for (int i = 0; i < 3; ++i) {
        const int v = parts[i];
        // A negative part keeps its sign in the remainder, and the digit arithmetic below would
        // yield characters that are not digits. The longest stamp, "-99:-99:-99: ", fits the
        // buffer.
        if (v < 0) {
            char stamp[16];  // a clock that gives no time of day
            std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d: ", parts[0], parts[1], parts[2]);
            return stamp + text;
        }
        // Part i sits at positions 3*i and 3*i+1: minutes 5 put '0' and '5' at 3 and 4, between
        // the colons.
        line[static_cast<size_t>(3 * i)] = static_cast<char>('0' + v / 10);
        line[static_cast<size_t>(3 * i + 1)] = static_cast<char>('0' + v % 10);
    }
    line += text;
    return line;
}

std::string ProgressList::stamped(const std::string& text) const {
    // An empty clock falls back to the local time, since calling it would throw.
    return stampedLine(m_clock ? m_clock() : localTimeOfDay(), text);
}

bool ProgressList::runInProgress() const { return !m_tab.tabEnabled(kCriteriaPage); }

void ProgressList::InitializeLst() {
    trapped(kModuleName, "InitializeLst", [&] {
        session::hostDesktop().DisableUserInput();
        m_list.clear();
        m_tab.setTabVisible(kProgressPage, true);
        m_tab.setTab(kProgressPage);
        m_tab.setTabEnabled(kCriteriaPage, false);
        m_tab.setTabEnabled(kClassesPage, false);
        m_list.addItem(stamped("Start Umsatzexport"));
        m_list.refresh();
    });
}

void ProgressList::InfoLine(const std::string& text, bool replaceLast) {
    // Each step is guarded on its own, so a failed removal still lets the new line be added.
    if (replaceLast) skippingFailure([&] { m_list.removeLast(); });
    skippingFailure([&] { m_list.addItem(stamped(text)); });
    skippingFailure([&] { m_list.setListIndex(m_list.listCount() - 1); });
    skippingFailure([&] { m_list.refresh(); });
}

void ProgressList::InfoReady() {
    trapped(kModuleName, "InfoReady", [&] {
        // Keeps a second "Beendet" out of the list.
        if (m_tab.tabEnabled(kCriteriaPage)) return;
        m_list.addItem(stamped("Beendet"));
        m_list.setListIndex(m_list.listCount() - 1);
        m_tab.setTabEnabled(kCriteriaPage, true);
        m_tab.setTabEnabled(kClassesPage, true);
        session::hostDesktop().EnableUserInput();
    });
}

}  // namespace velmora::exporter
