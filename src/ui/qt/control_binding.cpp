/*
 * Keeps Qt widgets and toolkit-neutral controls in step, with the control as the owner of the
 * state. The bind functions copy that state to the widget once, copy it again when
 * observeWhileAlive reports a relevant change, and pass the person's input to the control's user*
 * members, after which the widget shows what the control decided. Input that needs more than a
 * signal goes through event filters owned by the widgets. The lambdas hold bare widget pointers
 * and control references, so a control has to outlive its widget.
 */
#include "ui/qt/control_binding.h"

#include <algorithm>
#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPalette>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTableView>
#include <QToolBar>
#include <QToolTip>

#include "ui/check_box.h"
#include "ui/command_button.h"
#include "ui/drop_down.h"
#include "ui/label.h"
#include "ui/list_box.h"
#include "ui/option_button.h"
#include "ui/qt/date_edit.h"
#include "ui/qt/twips.h"
#include "ui/tab_control.h"
#include "ui/text_box.h"
#include "ui/toolbar.h"

namespace velmora::ui::qt {
namespace {

// The bytes are read as UTF-8, so umlauts survive only if the controls store their texts that way.
QString qs(const std::string& text) { return QString::fromStdString(text); }

// Turns a widget's key and mouse presses into a text box's KeyPress and MouseDown.
class TextBoxEvents : public QObject {
public:
    // The widget is also the parent, so Qt deletes the filter together with the line edit; the box
    // is only referenced and has to live longer.
    TextBoxEvents(QLineEdit* widget, TextBox& box)
        : QObject(widget), m_widget(widget), m_box(box) {}

    // A key press is swallowed when keyPress returns true; a mouse press is only reported and goes
    // on to the line edit, which still places its caret.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) return keyPress(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::MouseButtonPress) mousePress(static_cast<QMouseEvent*>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    // Translates the key to a character code, lets the box judge it through userKeyPress and acts
    // on the code that comes back: 0 drops the key, another printable code replaces it, anything
    // else leaves the original key to the line edit. True means the line edit does not see the
    // event.
    bool keyPress(QKeyEvent* event) {
        // The context-menu key (or Shift+F10) on a read-only box is its right mouse button, so
        // that the customer field's menu is reached by keyboard too.
        if (m_box.readOnly() &&
            (event->key() == Qt::Key_Menu ||
             (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier))) {
            m_box.userMouseDown(kRightButton);
            return true;
        }
        int16_t code = 0;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            code = 13;
        } else if (event->key() == Qt::Key_Backspace) {
            code = 8;
        } else if (!event->text().isEmpty() && event->text().at(0).unicode() >= 32 &&
                   event->text().at(0).unicode() < 0x8000) {
            // The code is a signed 16-bit number, hence the limit of 0x8000 in the condition: "ä"
            // gives 228, while a unit from 0x8000 up would turn negative.
            code = static_cast<int16_t>(event->text().at(0).unicode());
        }
        // Arrow keys or Ctrl+C carry no printable text and go to the line edit without the box
        // being asked.
        if (code == 0) return false;
        const int16_t result = m_box.userKeyPress(code);
        if (result == 0) return true;
        // If "a" (97) comes back as 65, "A" is inserted and the original key is dropped. A changed
        // code below 32 is not inserted, and unless it is 0 the original key goes through.
        if (result != code && result >= 32) {
            m_widget->insert(QString(QChar(static_cast<char16_t>(result))));
            return true;
        }
        return false;
    }

    void mousePress(QMouseEvent* event) {
        // Stays 0 for a button other than the three below; the press is reported all the same.
        int16_t button = 0;
        if (event->button() == Qt::LeftButton) button = kLeftButton;
        if (event->button() == Qt::RightButton) button = kRightButton;
        if (event->button() == Qt::MiddleButton) button = kMiddleButton;
        int16_t shift = 0;
        if (event->modifiers() & Qt::ShiftModifier) shift |= kShiftMask;
        if (event->modifiers() & Qt::ControlModifier) shift |= kCtrlMask;
        if (event->modifiers() & Qt::AltModifier) shift |= kAltMask;
        const Twips twips(m_widget);
        m_box.userMouseDown(button, shift,
                            static_cast<float>(twips.fromPixels(event->position().toPoint().x())),
                            static_cast<float>(twips.fromPixels(event->position().toPoint().y())));
    }

    QLineEdit* m_widget;
    TextBox& m_box;
};

// The arrows of an option group: the next or previous usable button is selected and focused.
class OptionGroupKeys : public QObject {
public:
    struct Member {
        // Becomes null by itself when the button's widget is destroyed, while other filters may
        // still hold the shared list.
        QPointer<QRadioButton> widget;
        OptionButton* button;
    };
    OptionGroupKeys(QObject* parent, std::shared_ptr<std::vector<Member>> members)
        : QObject(parent), m_members(std::move(members)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrows on the numeric pad carry KeypadModifier and count as well; with Shift, Ctrl or
        // Alt held the key is left to Qt.
        if (key->modifiers() & ~Qt::KeypadModifier) return QObject::eventFilter(watched, event);
        int step = 0;
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) step = 1;
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left) step = -1;
        if (step == 0) return QObject::eventFilter(watched, event);
        const auto& members = *m_members;
        const int count = static_cast<int>(members.size());
        int at = 0;
        while (at < count && members[static_cast<std::size_t>(at)].widget != watched) ++at;
        // Tries the other buttons in the arrow's direction, each at most once. Adding count before
        // the second % keeps the index from being negative: with 3 buttons, at 0 and step -1, the
        // first try is ((0 - 1) % 3 + 3) % 3 = 2, the last button.
        for (int i = 1; i < count; ++i) {
            const Member& next =
                members[static_cast<std::size_t>(((at + step * i) % count + count) % count)];
            if (!next.widget || !next.button->interactive()) continue;
            next.widget->setFocus(Qt::TabFocusReason);
            // click() takes the same way as a mouse click, through the handler of bindOptionButton
            // to userClick. A button that is already selected only gets the focus, so its handler
            // does not run again.
            if (!next.button->value()) next.widget->click();
            break;
        }
        // The arrow is used up even when no other button is usable, so Qt's own arrow navigation
        // cannot move the focus out of the group.
        return true;
    }

private:
    std::shared_ptr<std::vector<Member>> m_members;
};

// Shows a list line whole in a tool tip when the list is too narrow for it.
class WholeLineToolTips : public QObject {
public:
    explicit WholeLineToolTips(QListWidget* widget) : QObject(widget), m_widget(widget) {}

    // Has to be installed on the list's viewport: help->pos() is then in the coordinates that
    // itemAt expects.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
        const auto* help = static_cast<QHelpEvent*>(event);
        const QListWidgetItem* item = m_widget->itemAt(help->pos());
        const QRect shown = item ? m_widget->visualItemRect(item) : QRect();
        // Counts only the part of the line inside the viewport. Without an item the empty
        // rectangle gives min(-1, width) - 0 = -1, which the needed width of 0 exceeds, so the
        // test for item below is what keeps item->text() from a null pointer.
        const int room = std::min(shown.right(), m_widget->viewport()->width()) - shown.left();
        // The item's text needs its width plus the delegate's margins on both sides.
        const int needed =
            item ? m_widget->fontMetrics().horizontalAdvance(item->text()) +
                       2 * (m_widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1)
                 : 0;
        // A text of 200 pixels with a focus margin of 2 needs 200 + 2 * (2 + 1) = 206 pixels and
        // gets a tip when fewer are in view. Passing the line's rectangle lets Qt hide the tip
        // once the mouse leaves that line.
        if (item && needed > room) {
            QToolTip::showText(help->globalPos(), item->text(), m_widget->viewport(), shown);
        } else {
            QToolTip::hideText();
        }
        return true;
    }

private:
    QListWidget* m_widget;
};

}  // namespace

QString widgetName(const Control& control) {
    QString name = qs(control.name());
    // 0 is a real index and is written out; only a negative one counts as none.
    if (control.index() >= 0) name += QStringLiteral("(%1)").arg(control.index());
    return name;
}

// The change travels as a plain int, which observers cast back to Change. The widget's destroyed
// signal removes the observer, so callbacks can work with a bare widget pointer; the control must
// still exist at that moment, because unobserve is called on it.
void observeWhileAlive(Control& control, QObject* widget,
                       std::function<void(int change)> observer) {
    const Control::ObserverId id =
        control.observe([observer](Change change) { observer(static_cast<int>(change)); });
    QObject::connect(widget, &QObject::destroyed, [&control, id] { control.unobserve(id); });
}

// The part common to the other binders, which call it first; bindOptionGroup leaves it out because
// its buttons have been through bindOptionButton.
void bindControl(QWidget* widget, Control& control) {
    auto sync = [widget, &control] {
        widget->setEnabled(control.enabled());
        widget->setToolTip(qs(control.toolTip()));
        // isHidden() below tells the widget's own state, not whether it is on screen: a widget on
        // a tab page behind another one is not visible, yet not hidden either, and needs no
        // show().
        if (!control.visible()) {
            widget->hide();
        } else if (widget->isHidden()) {
            widget->show();
        }
    };
    sync();
    observeWhileAlive(control, widget, [sync](int change) {
        const auto c = static_cast<Change>(change);
        if (c == Change::Enabled || c == Change::Visible || c == Change::ToolTip) sync();
    });
}

void bindLabel(QWidget* widget, Label& label) {
    bindControl(widget, label);
    auto show = [widget, &label] {
        const QString caption = qs(label.caption());
        // Only these two widget types receive the caption; any other still gets its state and tool
        // tip from bindControl.
        if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            box->setTitle(caption);
        } else if (auto* text = qobject_cast<QLabel*>(widget)) {
            text->setText(caption);
        }
    };
    show();
    observeWhileAlive(label, widget, [show](int change) {
        if (static_cast<Change>(change) == Change::Caption) show();
    });
}

void bindCommandButton(QAbstractButton* widget, CommandButton& button) {
    bindControl(widget, button);
    widget->setText(qs(button.caption()));
    observeWhileAlive(button, widget, [widget, &button](int change) {
        if (static_cast<Change>(change) == Change::Caption) widget->setText(qs(button.caption()));
    });
    // Clicked, by its access key or by Enter: the button takes the focus (it stays on a control
    // that remains visible while a run switches the pages) and the handler reads what the date
    // boxes show.
    QObject::connect(widget, &QAbstractButton::clicked, [widget, &button] {
        // Moving the focus already ends the editing of a date box that had it; the commit that
        // follows also covers a button that takes no focus. Both have to come before userClick,
        // whose handler reads the dates.
        if (widget->focusPolicy() & Qt::TabFocus) widget->setFocus(Qt::ShortcutFocusReason);
        commitDateEdits(widget->window());
        button.userClick();
    });
}

void bindCheckBox(QCheckBox* widget, CheckBox& box) {
    bindControl(widget, box);
    widget->setTristate(false);
    auto sync = [widget, &box] {
        const QSignalBlocker block(widget);
        widget->setText(qs(box.caption()));
        // A value other than kChecked and kGrayed is shown as unchecked.
        widget->setCheckState(box.value() == kChecked  ? Qt::Checked
                              : box.value() == kGrayed ? Qt::PartiallyChecked
                                                       : Qt::Unchecked);
    };
    sync();
    observeWhileAlive(box, widget, [sync](int change) {
        const auto c = static_cast<Change>(change);
        if (c == Change::Value || c == Change::Caption) sync();
    });
    QObject::connect(widget, &QCheckBox::clicked, [&box, sync] {
        // Qt has already changed the tick when clicked arrives, so the sync afterwards puts the
        // widget right even if the control keeps its value and reports no change.
        box.userClick();
        sync();  // the control decides the state
    });
}

void bindOptionButton(QRadioButton* widget, OptionButton& button) {
    bindControl(widget, button);
    // Qt's auto-exclusion would uncheck sibling widgets without their controls hearing of it.
    widget->setAutoExclusive(false);  // the form's option group keeps one selected
    auto sync = [widget, &button] {
        const QSignalBlocker block(widget);
        widget->setText(qs(button.caption()));
        widget->setChecked(button.value());
    };
    sync();
    observeWhileAlive(button, widget, [sync](int change) {
        const auto c = static_cast<Change>(change);
        if (c == Change::Value || c == Change::Caption) sync();
    });
    QObject::connect(widget, &QRadioButton::clicked, [&button, sync] {
        button.userClick();
        // Without auto-exclusion, a click on the selected button unchecks it in Qt; this puts the
        // mark back while the control is still selected.
        sync();
    });
}

void bindOptionGroup(const std::vector<std::pair<QRadioButton*, OptionButton*>>& members) {
    // Shared by sync and the key filters, so the list lives as long as one of them does.
    auto group = std::make_shared<std::vector<OptionGroupKeys::Member>>();
    for (const auto& [widget, button] : members) group->push_back({widget, button});
    auto sync = [group] {
        // The size stands for "no stop found". A selected button counts only if it is usable: with
        // three buttons and a disabled selected one at 1, the first loop leaves 3 and the second
        // takes 0 if that one is usable.
        std::size_t stop = group->size();
        for (std::size_t i = 0; i < group->size(); ++i) {
            if ((*group)[i].button->value() && (*group)[i].button->interactive()) stop = i;
        }
        for (std::size_t i = 0; i < group->size() && stop == group->size(); ++i) {
            if ((*group)[i].button->interactive()) stop = i;
        }
        // StrongFocus is reached by Tab and by click, ClickFocus by click only, so the other
        // buttons drop out of the Tab order; with no usable button, all of them do.
        for (std::size_t i = 0; i < group->size(); ++i) {
            if ((*group)[i].widget)
                (*group)[i].widget->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    sync();
    // A change on one button recomputes the stop for the whole group, since the stop may move from
    // one button to another.
    for (const auto& [widget, button] : members) {
        widget->installEventFilter(new OptionGroupKeys(widget, group));
        observeWhileAlive(*button, widget, [sync](int change) {
            const auto c = static_cast<Change>(change);
            if (c == Change::Value || c == Change::Enabled || c == Change::Visible) sync();
        });
    }
}

void bindTextBox(QLineEdit* widget, TextBox& box) {
    bindControl(widget, box);
    auto sync = [widget, &box](bool text) {
        // Typed text that the box holds unchanged is not written back; otherwise each keystroke
        // would throw the caret to the start. A change of the read-only state passes false and
        // leaves the text alone.
        if (text && widget->text() != qs(box.text())) {
            const QSignalBlocker block(widget);
            widget->setText(qs(box.text()));
            widget->setCursorPosition(0);
        }
        widget->setReadOnly(box.readOnly());
        // Starting from the standard palette, not the widget's current one, brings the normal
        // background back when the box becomes writable again.
        QPalette palette = widget->style()->standardPalette();
        if (box.readOnly()) {
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Button));
            }
        }
        widget->setPalette(palette);
        // A read-only box's mouse presses belong to the form (the customer field's menu).
        widget->setContextMenuPolicy(box.readOnly() ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    };
    sync(true);
    observeWhileAlive(box, widget, [sync](int change) {
        const auto c = static_cast<Change>(change);
        if (c == Change::Value || c == Change::Caption) sync(true);
        if (c == Change::ReadOnly) sync(false);
    });
    // textEdited reports the person's edits but not setText, so a text written by sync does not
    // come back as input.
    QObject::connect(widget, &QLineEdit::textEdited,
                     [&box](const QString& text) { box.userSetText(text.toStdString()); });
    // The filter sees a key before the line edit does, so the box gets userKeyPress first and
    // userSetText only once the text has changed.
    widget->installEventFilter(new TextBoxEvents(widget, box));
}

void bindListBox(QListWidget* widget, ListBox& list, std::function<void()> repaint) {
    bindControl(widget, list);
    // The widget's own current-row moves while lines are taken or added are no choice of the
    // person at the screen: they must not reach the list, which has those lines no longer.
    auto syncItems = [widget, &list] {
        const QSignalBlocker block(widget);
        const auto& items = list.items();
        // Lines are reused in place: with 5 shown and 3 in the list, rows 4 and 3 go (takeItem
        // hands over ownership, hence the delete) and rows 0 to 2 are rewritten only where the
        // text differs.
        const int count = static_cast<int>(items.size());
        while (widget->count() > count) delete widget->takeItem(widget->count() - 1);
        for (int i = 0; i < count; ++i) {
            const QString text = qs(items[static_cast<std::size_t>(i)]);
            if (i < widget->count()) {
                if (widget->item(i)->text() != text) widget->item(i)->setText(text);
            } else {
                widget->addItem(text);
            }
        }
    };
    auto syncSelection = [widget, &list] {
        const QSignalBlocker block(widget);
        // An index of -1 clears the current row, and there is no item to scroll to then.
        widget->setCurrentRow(list.listIndex());
        if (list.listIndex() >= 0) widget->scrollToItem(widget->item(list.listIndex()));
    };
    // Showing the current line lays out the text of every line. A run replaces its progress
    // line thousands of times between two repaints: the selection is shown once the events of
    // the moment are handled (the run's throttled repaint, or the event loop), not for each line.
    auto selectionPending = std::make_shared<bool>(false);
    auto showSelectionSoon = [widget, syncSelection, selectionPending] {
        if (*selectionPending) return;
        *selectionPending = true;
        // The widget is the timer's context, so the call is dropped if the list is destroyed
        // first. The flag is cleared before the selection is shown, so that a later change can
        // queue the next update.
        QTimer::singleShot(0, widget, [syncSelection, selectionPending] {
            *selectionPending = false;
            syncSelection();
        });
    };
    syncItems();
    syncSelection();
    widget->viewport()->installEventFilter(new WholeLineToolTips(widget));
    observeWhileAlive(list, widget, [syncItems, showSelectionSoon, repaint](int change) {
        const auto c = static_cast<Change>(change);
        // The lines change at once while the selection waits. An Items change queues the selection
        // too, since added or removed lines can shift the widget's current row.
        if (c == Change::Items) syncItems();
        if (c == Change::Items || c == Change::Selection) showSelectionSoon();
        if (c == Change::Repaint && repaint) repaint();
    });
    QObject::connect(widget, &QListWidget::currentRowChanged, [&list](int row) {
        // A row equal to listIndex() is no new choice, and -1 means that no row is current.
        if (row >= 0 && row < list.listCount() && row != list.listIndex()) list.userSelect(row);
    });
}

void bindTabControl(QTabWidget* widget, TabControl& tabs) {
    bindControl(widget, tabs);
    auto sync = [widget, &tabs] {
        const QSignalBlocker block(widget);
        // The smaller of the two counts ends the loop, so surplus tabs on either side stay
        // untouched.
        for (int i = 0; i < tabs.tabs() && i < widget->count(); ++i) {
            widget->setTabText(i, qs(tabs.tabCaption(i)));
            widget->setTabVisible(i, tabs.tabVisible(i));
            widget->setTabEnabled(i, tabs.tabEnabled(i));
        }
        // Has to come last: hiding the current tab makes Qt move to another one, and this returns
        // to the control's tab.
        widget->setCurrentIndex(tabs.tab());
    };
    sync();
    observeWhileAlive(tabs, widget, [sync](int change) {
        const auto c = static_cast<Change>(change);
        if (c == Change::Pages || c == Change::Selection) sync();
    });
    QObject::connect(widget, &QTabWidget::currentChanged, [widget, &tabs](int index) {
        if (index >= 0 && index != tabs.tab()) tabs.userSelectTab(index);
        // The control may not follow the click: if it stays at 0 after a click on tab 2, the
        // widget goes back to 0, with signals blocked so that this handler does not run again.
        if (widget->currentIndex() != tabs.tab()) {
            const QSignalBlocker block(widget);
            widget->setCurrentIndex(tabs.tab());
        }
    });
}

void bindDropDown(QComboBox* widget, DropDown& dropDown) {
    bindControl(widget, dropDown);
    auto* model = new QStandardItemModel(widget);
    auto* view = new QTableView(widget);
    // The person chooses a row, not a cell, so the table marks whole rows.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    widget->setModel(model);
    widget->setView(view);
    widget->setEditable(false);
    auto syncRows = [widget, model, view, &dropDown] {
        const QSignalBlocker block(widget);
        // clear() also drops the columns and headers, so both are set up again before the rows.
        // The combo box loses its current row as well, which is why syncText has to follow
        // syncRows.
        model->clear();
        model->setColumnCount(dropDown.columnCount());
        for (int32_t c = 0; c < dropDown.columnCount(); ++c) {
            model->setHorizontalHeaderItem(c, new QStandardItem(qs(dropDown.columnCaption(c))));
        }
        for (int32_t r = 0; r < dropDown.rowCount(); ++r) {
            QList<QStandardItem*> row;
            for (int32_t c = 0; c < dropDown.columnCount(); ++c)
                row.append(new QStandardItem(qs(dropDown.cell(r, c))));
            model->appendRow(row);
        }
        widget->setModelColumn(dropDown.dataFieldColumn());
        view->resizeColumnsToContents();
        // Keeps the popup from being narrower than its columns together.
        view->setMinimumWidth(view->horizontalHeader()->length() + 4);
    };
    auto syncText = [widget, &dropDown] {
        const QSignalBlocker block(widget);
        // Looks for the control's text in the data-field column. Without a match, -1 leaves the
        // box empty; if several rows match, the last one wins, so matches at 1 and 3 select 3.
        int found = -1;
        for (int32_t r = 0; r < dropDown.rowCount(); ++r) {
            if (dropDown.cell(r, dropDown.dataFieldColumn()) == dropDown.text()) found = r;
        }
        widget->setCurrentIndex(found);
    };
    syncRows();
    syncText();
    observeWhileAlive(dropDown, widget, [syncRows, syncText](int change) {
        const auto c = static_cast<Change>(change);
        if (c == Change::Items || c == Change::Columns) syncRows();
        if (c == Change::Items || c == Change::Columns || c == Change::Value) syncText();
    });
    // activated comes from the person's choice, not from setCurrentIndex, and also when the
    // current row is picked again.
    QObject::connect(widget, QOverload<int>::of(&QComboBox::activated), [&dropDown](int row) {
        if (row >= 0) dropDown.userChoose(row);
    });
}

void bindToolbar(QToolBar* widget, Toolbar& toolbar) {
    bindControl(widget, toolbar);
    widget->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto sync = [widget, &toolbar] {
        // The bar is built anew for each Items change, so captions, pictures and states need no
        // separate updates.
        widget->clear();
        // Toolbar buttons count from 1. Each handler captures its number by value and so keeps
        // naming its own button after the loop has moved on.
        for (int32_t number = 1; number <= toolbar.buttonCount(); ++number) {
            const ToolbarButton& button = toolbar.button(number);
            // The pictures of the image list: 1 cancel, 2 accept, others none.
            QIcon icon;
            if (button.image == 1)
                icon = widget->style()->standardIcon(QStyle::SP_DialogCancelButton);
            if (button.image == 2) icon = widget->style()->standardIcon(QStyle::SP_DialogOkButton);
            QAction* action = widget->addAction(icon, qs(button.caption));
            action->setObjectName(qs(button.key));
            action->setToolTip(qs(button.toolTip.empty() ? button.caption : button.toolTip));
            action->setEnabled(button.enabled);
            action->setVisible(button.visible);
            QObject::connect(action, &QAction::triggered,
                             [&toolbar, number] { toolbar.userClickButton(number); });
        }
    };
    sync();
    observeWhileAlive(toolbar, widget, [sync](int change) {
        if (static_cast<Change>(change) == Change::Items) sync();
    });
}

}  // namespace velmora::ui::qt
