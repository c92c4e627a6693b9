#pragma once
// A list box: a list of text lines and the selected line (-1 for none). refresh() asks the view
// to paint the list at once, for progress lines written while the program keeps working.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"

namespace velmora::ui {

class ListBox : public Control {
public:
    std::function<void()> onClick;

    const std::vector<std::string>& items() const { return m_items; }
    int32_t listCount() const { return static_cast<int32_t>(m_items.size()); }
    // The line at `index`; throws Failure for an index outside the list.
    const std::string& item(int32_t index) const;

    void clear();
    void addItem(std::string text);
    // Removes the line at `index`; throws Failure for an index outside the list (also on an
    // empty list). A selection behind the removed line moves up with it; the removed selected
    // line leaves none.
    void removeItem(int32_t index);
    // Removes the last line; throws Failure on an empty list.
    void removeLast();

    int32_t listIndex() const { return m_listIndex; }
    // -1 clears the selection; other values outside the list throw Failure.
    void setListIndex(int32_t index);
    // The user selected a line: as setListIndex, then Click. Ignored when disabled.
    void userSelect(int32_t index);

    // Paint now. Counted, so that a test can see the request.
    void refresh();
    int32_t refreshRequests() const { return m_refreshRequests; }

private:
    std::vector<std::string> m_items;
    int32_t m_listIndex = -1;
    int32_t m_refreshRequests = 0;
};

}  // namespace velmora::ui
