#pragma once
// A date box: its value is a day number (whole days from 30 December 1899; 0 = no date).
// How a date is typed is the view's business; the form only sees the day number.

#include <cstdint>
#include <functional>

#include "ui/control.h"

namespace velmora::ui {

class DateBox : public Control {
public:
    std::function<void()> onChange;

    int32_t value() const { return m_value; }
    bool hasDate() const { return m_value > 0; }
    // Negative values are stored as 0 (no date).
    void setValue(int32_t dayNumber);
    void clear() { setValue(0); }

    // The user entered a date (0: cleared it): stores it and runs Change. Ignored when disabled.
    void userSetValue(int32_t dayNumber);

private:
    int32_t m_value = 0;
};

}  // namespace velmora::ui
