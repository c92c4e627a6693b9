/*
 * The ways to set the date all end in store(), which closes any typing phase, keeps the new state
 * and sends the notifications. Typing has its own flag and text and leaves the value alone, so
 * pendingDay() can preview the result meanwhile. The user's entries are dropped while the control
 * is not interactive; setValue() has no such check.
 */
#include "ui/date_box.h"

#include "session/dates.h"

namespace velmora::ui {

void DateBox::setValue(int32_t dayNumber) { store(dayNumber, std::string(), false); }

void DateBox::userSetValue(int32_t dayNumber) {
    if (!interactive()) return;
    store(dayNumber, std::string(), true);
}

void DateBox::userSetText(const std::string& text) {
    if (!interactive()) return;
    if (text.find_first_not_of(" \t") == std::string::npos) {
        store(0, std::string(), true);
    } else if (const std::optional<int32_t> day = dates::parseTypedDate(text)) {
        store(*day, std::string(), true);
    } else {
        store(0, text, true);
    }
}

void DateBox::userTyping(const std::string& text) {
    if (!interactive()) return;
    // The flag is tested too, so a first keystroke that leaves an empty text still starts the
    // typing phase.
    if (m_typing && m_typingText == text) return;
    m_typing = true;
    m_typingText = text;
    notify(Change::Typing);
}

void DateBox::userStopTyping() { endTyping(); }

void DateBox::endTyping() {
    if (!m_typing) return;
    m_typing = false;
    m_typingText.clear();
    notify(Change::Typing);
}

std::optional<int32_t> DateBox::pendingDay() const {
    if (!m_typing) return m_value;
    if (m_typingText.find_first_not_of(" \t") == std::string::npos) return 0;
    return dates::parseTypedDate(m_typingText);
}

void DateBox::store(int32_t dayNumber, std::string typedText, bool byUser) {
    endTyping();  // whatever sets the value, the text typed before is done with
    if (dayNumber < 0) dayNumber = 0;
    // Both parts count: clearing a box that holds 0 and the text "abc" leaves the day at 0 but is
    // still a change.
    if (m_value == dayNumber && m_typedText == typedText) return;
    m_value = dayNumber;
    m_typedText = std::move(typedText);
    notify(Change::Value);
    if (byUser && onChange) onChange();
}

}  // namespace velmora::ui
