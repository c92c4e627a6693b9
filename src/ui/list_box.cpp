/*
 * Keeps the selected index in step with the lines: it is -1 or points to an existing line after
 * every change. Lines and index are both updated before observers are told, Items first and
 * Selection after it, so an observer never sees an index past the end.
 */
#include "ui/list_box.h"

#include "session/failure.h"

namespace velmora::ui {
namespace {

[[noreturn]] void invalidIndex() {
    throw Failure(FailureCategory::Input, 5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
}

}  // namespace

const std::string& ListBox::item(int32_t index) const {
    if (index < 0 || index >= listCount()) invalidIndex();
    return m_items[static_cast<std::size_t>(index)];
}

void ListBox::clear() {
    const bool hadSelection = m_listIndex != -1;
    m_items.clear();
    m_listIndex = -1;
    notify(Change::Items);
    if (hadSelection) notify(Change::Selection);
}

void ListBox::addItem(std::string text) {
    m_items.push_back(std::move(text));
    notify(Change::Items);
}

void ListBox::removeItem(int32_t index) {
    if (index < 0 || index >= listCount()) invalidIndex();
    m_items.erase(m_items.begin() + index);
    bool selectionMoved = false;
    if (m_listIndex == index) {
        m_listIndex = -1;
        selectionMoved = true;
    } else if (m_listIndex > index) {
        --m_listIndex;
        selectionMoved = true;
    }
    notify(Change::Items);
    if (selectionMoved) notify(Change::Selection);
}

// On an empty list this passes -1, which removeItem() rejects.
void ListBox::removeLast() { removeItem(listCount() - 1); }

void ListBox::setListIndex(int32_t index) {
    if (index < -1 || index >= listCount()) invalidIndex();
    if (m_listIndex == index) return;
    m_listIndex = index;
    notify(Change::Selection);
}

void ListBox::userSelect(int32_t index) {
    if (!interactive()) return;
    // A bad index throws before Click runs; selecting the current line again sends no notification
    // but still runs Click.
    setListIndex(index);
    if (onClick) onClick();
}

void ListBox::refresh() {
    ++m_refreshRequests;
    notify(Change::Repaint);
}

}  // namespace velmora::ui
