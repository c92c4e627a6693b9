#pragma once
// The date box under Qt: a line edit for German dates, "dd.mm.yyyy" (also typed as d.m.yyyy
// or d.m.yy), that may be left empty. When editing ends, an empty box clears the control's
// date (day number 0), a valid date becomes its day number, and anything else is refused: the
// box shows the control's date again.

#include <QLineEdit>
#include <cstdint>

namespace velmora::ui {
class DateBox;
}

namespace velmora::ui::qt {

class DateEdit : public QLineEdit {
public:
    DateEdit(DateBox& box, QWidget* parent);

    // The day number of a German date text; 0 for an empty text, -1 for a text that is no date.
    static int32_t parseGermanDate(const QString& text);
    // The German text of a day number ("" for 0).
    static QString germanDate(int32_t dayNumber);

private:
    void commit();
    void showDate(int32_t dayNumber);

    DateBox& m_box;
};

}  // namespace velmora::ui::qt
