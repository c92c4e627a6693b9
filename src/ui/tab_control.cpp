/*
 * Holds the pages and the selected index and calls notify just when a value really changes.
 * Indexes are checked in page(), which throws before anything is modified. Program changes stop at
 * the notification; a selection by the user goes on to onClick.
 */
#include "ui/tab_control.h"

#include "session/failure.h"

namespace velmora::ui {

// A count below 1 still gives one page, so the initial selection 0 names an existing page.
TabControl::TabControl(int32_t pageCount)
    : m_pages(static_cast<std::size_t>(pageCount < 1 ? 1 : pageCount)) {}

const TabPage& TabControl::page(int32_t index) const {
    if (index < 0 || index >= tabs()) {
        throw Failure(FailureCategory::Input, 380, "Ungültiger Eigenschaftswert");
    }
    return m_pages[static_cast<std::size_t>(index)];
}

TabPage& TabControl::pageRef(int32_t index) { return const_cast<TabPage&>(page(index)); }

void TabControl::setTabCaption(int32_t index, std::string caption) {
    TabPage& p = pageRef(index);
    if (p.caption == caption) return;
    p.caption = std::move(caption);
    notify(Change::Pages);
}

void TabControl::setTabVisible(int32_t index, bool visible) {
    TabPage& p = pageRef(index);
    if (p.visible == visible) return;
    p.visible = visible;
    notify(Change::Pages);
}

void TabControl::setTabEnabled(int32_t index, bool enabled) {
    TabPage& p = pageRef(index);
    if (p.enabled == enabled) return;
    p.enabled = enabled;
    notify(Change::Pages);
}

void TabControl::setTab(int32_t index) {
    page(index);  // range check
    if (m_tab == index) return;
    m_tab = index;
    notify(Change::Selection);
}

void TabControl::userSelectTab(int32_t index) {
    if (!interactive()) return;
    const TabPage& p = page(index);
    if (!p.visible || !p.enabled || index == m_tab) return;
    const int32_t previous = m_tab;
    m_tab = index;
    // The view is told first, so onClick already finds the new page in tab() and gets the old one
    // as its argument.
    notify(Change::Selection);
    if (onClick) onClick(previous);
}

}  // namespace velmora::ui
