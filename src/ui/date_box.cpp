#include "ui/date_box.h"

namespace velmora::ui {

void DateBox::setValue(int32_t dayNumber) {
    if (dayNumber < 0) dayNumber = 0;
    if (m_value == dayNumber) return;
    m_value = dayNumber;
    notify(Change::Value);
}

void DateBox::userSetValue(int32_t dayNumber) {
    if (!interactive()) return;
    if (dayNumber < 0) dayNumber = 0;
    if (m_value == dayNumber) return;
    m_value = dayNumber;
    notify(Change::Value);
    if (onChange) onChange();
}

}  // namespace velmora::ui
