/*
 * Reduces each way of setting the date, by program or by user, to a day number and a rejected
 * text, which only store() changes. User entries also run onChange there.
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

// Callers pass a text only together with day 0, so a date and a rejected text never stand side by
// side.
void DateBox::store(int32_t dayNumber, std::string typedText, bool byUser) {
    if (dayNumber < 0) dayNumber = 0;
    // Both parts count: going from a rejected text to an empty box leaves the day at 0.
    if (m_value == dayNumber && m_typedText == typedText) return;
    m_value = dayNumber;
    m_typedText = std::move(typedText);
    notify(Change::Value);
    if (byUser && onChange) onChange();
}

}  // namespace velmora::ui
