#pragma once
// A tab control: pages with a caption each, each page shown or hidden and enabled or disabled,
// and the selected page. Pages are numbered from 0.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"

namespace velmora::ui {

struct TabPage {
    std::string caption;
    bool visible = true;
    bool enabled = true;
};

class TabControl : public Control {
public:
    // Click: the user selected another page; receives the page selected before.
    std::function<void(int32_t previousTab)> onClick;

    explicit TabControl(int32_t pageCount = 1);

    int32_t tabs() const { return static_cast<int32_t>(m_pages.size()); }
    const TabPage& page(int32_t index) const;

    void setTabCaption(int32_t index, std::string caption);
    const std::string& tabCaption(int32_t index) const { return page(index).caption; }
    void setTabVisible(int32_t index, bool visible);
    bool tabVisible(int32_t index) const { return page(index).visible; }
    void setTabEnabled(int32_t index, bool enabled);
    bool tabEnabled(int32_t index) const { return page(index).enabled; }

    int32_t tab() const { return m_tab; }
    // Selects a page by the program (also a hidden or disabled one, as the program may).
    void setTab(int32_t index);
    // The user selected a page: only a shown and enabled page of an enabled control; runs Click.
    void userSelectTab(int32_t index);

private:
    TabPage& pageRef(int32_t index);
    std::vector<TabPage> m_pages;
    int32_t m_tab = 0;
};

}  // namespace velmora::ui
