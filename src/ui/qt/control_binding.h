#pragma once
// Binds Qt widgets to the toolkit-neutral controls in both directions: every change the
// program makes to a control is shown by its widget, and what the person at the screen does
// with the widget reaches the control through its user* members, which run the form's
// handlers. A binding ends when its widget is destroyed; the controls outlive their views.

#include <functional>
#include <utility>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QObject;
class QString;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QWidget;

namespace velmora::ui {
class CheckBox;
class CommandButton;
class Control;
class DropDown;
class Label;
class ListBox;
class OptionButton;
class TabControl;
class TextBox;
class Toolbar;
}  // namespace velmora::ui

namespace velmora::ui::qt {

// The object name of a control's widget: its name, with its index in brackets when it has one
// ("txtPLZ(0)").
QString widgetName(const Control& control);

// Keeps `observer` on `control` for as long as `widget` lives.
void observeWhileAlive(Control& control, QObject* widget, std::function<void(int change)> observer);

// Enabled, visible and tool tip of any control.
void bindControl(QWidget* widget, Control& control);

// A caption: the text of a QLabel, the title of a QGroupBox (a frame).
void bindLabel(QWidget* widget, Label& label);
// A press commits the window's date boxes before the button's Click runs.
void bindCommandButton(QAbstractButton* widget, CommandButton& button);
void bindCheckBox(QCheckBox* widget, CheckBox& box);
void bindOptionButton(QRadioButton* widget, OptionButton& button);
// One Tab stop for option buttons that are one choice (each bound with bindOptionButton): the
// selected one, or the first usable one while none is; the arrows move inside the group and
// select the button they move to, round from the last to the first.
void bindOptionGroup(const std::vector<std::pair<QRadioButton*, OptionButton*>>& members);
// Text, read-only state (grey button-face background), key presses (Enter is 13) and
// mouse presses (button, shift state and position in twips); on a read-only box the
// context-menu key and Shift+F10 are a right mouse press.
void bindTextBox(QLineEdit* widget, TextBox& box);
// Lines and selection; `repaint` runs for the list's "paint now" requests. A line wider than the
// list shows whole in its tool tip.
void bindListBox(QListWidget* widget, ListBox& list, std::function<void()> repaint);
void bindTabControl(QTabWidget* widget, TabControl& tabs);
// The drop-down shows its rows as columns and its data-field column in the box.
void bindDropDown(QComboBox* widget, DropDown& dropDown);
void bindToolbar(QToolBar* widget, Toolbar& toolbar);

}  // namespace velmora::ui::qt
