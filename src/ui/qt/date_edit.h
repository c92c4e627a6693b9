#pragma once
// The date box under Qt: a line edit in which the person at the screen types a date as text
// (the forms DateBox::userSetText takes: TT.MM.JJJJ, T.M.JJ, TTMMJJJJ, MM.JJJJ, ...). The text
// goes to the box when editing ends (Enter, leaving the box) and before any button of the
// window runs its handler (commitDateEdits), so that what the box shows is what the form reads;
// every keystroke hands the text to the box as being typed (DateBox::userTyping).
// A date is then shown as TT.MM.JJJJ; a text that is no date stays as it was typed, marked in
// red with a tool tip naming the forms.

#include <QLineEdit>
#include <cstdint>

namespace velmora::ui {
class DateBox;
}

namespace velmora::ui::qt {

class DateEdit : public QLineEdit {
public:
    DateEdit(DateBox& box, QWidget* parent);

    // Hands the text shown to the box (nothing changes when it is what the box holds).
    void commit();

    // The German text of a day number ("" for 0).
    static QString germanDate(int32_t dayNumber);

private:
    void showBox();
    void showMark();

    DateBox& m_box;
};

// Commits the text of every date box in `window`.
void commitDateEdits(QWidget* window);

}  // namespace velmora::ui::qt
