#pragma once
// A date box: its value is a day number (whole days from 30 December 1899; 0 = no date).
// The person at the screen types a date as text (the forms of dates::parseTypedDate); a text
// that is no date is kept as it was typed: the box then holds no date, shows that text and
// reports it (typedText), so that nothing typed vanishes and an export can refuse it.
// While the person types, before the text is entered, the view hands every keystroke's text
// over (userTyping): the value stays, but what the box would hold once the text is entered can
// be shown beside it (pendingDay).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/control.h"

namespace velmora::ui {

class DateBox : public Control {
public:
    std::function<void()> onChange;

    int32_t value() const { return m_value; }
    bool hasDate() const { return m_value > 0; }
    // Negative values are stored as 0 (no date). A text that was no date is dropped.
    void setValue(int32_t dayNumber);
    void clear() { setValue(0); }

    // The text typed that is no date; empty while the box holds a date or is empty.
    const std::string& typedText() const { return m_typedText; }
    bool holdsNoDateText() const { return !m_typedText.empty(); }

    // The user entered a date (0: cleared it): stores it and runs Change. Ignored when disabled.
    void userSetValue(int32_t dayNumber);
    // The user typed `text`: an empty text clears the date, a date becomes the value, any other
    // text is kept as typedText with no date. Runs Change when something changed. Ignored when
    // disabled.
    void userSetText(const std::string& text);

    // The text being typed and not yet entered (Change::Typing); ends with userSetText, with
    // userStopTyping or when the program sets a value.
    void userTyping(const std::string& text);
    void userStopTyping();
    bool isTyping() const { return m_typing; }

    // What entering the text being typed would give: the day (0 for an empty text), or nothing
    // while that text is no date (yet). Without typing: value().
    std::optional<int32_t> pendingDay() const;

private:
    void endTyping();
    void store(int32_t dayNumber, std::string typedText, bool byUser);

    int32_t m_value = 0;
    std::string m_typedText;
    bool m_typing = false;
    std::string m_typingText;
};

}  // namespace velmora::ui
