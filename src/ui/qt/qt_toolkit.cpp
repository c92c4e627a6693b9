/*
 * Runs forms as modal dialogs and message boxes on Qt. showModal builds a view, enters it in
 * m_shown, loads the form and blocks in exec() until the view is done; unload, repaintNow and
 * setFocus find the view through that map and do nothing for a form that is not being shown. The
 * hourglass is a single entry on Qt's application-wide stack of override cursors, which message
 * boxes cover for as long as they are open.
 */
#include "ui/qt/qt_toolkit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QPushButton>
#include <utility>
#include <vector>

#include "session/failure.h"
#include "ui/form.h"
#include "ui/qt/control_binding.h"
#include "ui/qt/form_view.h"
#include "ui/qt/grid_widget.h"

namespace velmora::ui::qt {
namespace {

QMessageBox::Icon qtIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Critical:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::Exclamation:
            return QMessageBox::Warning;
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

struct BoxButton {
    const char* text;
    QMessageBox::ButtonRole role;
    MsgResult result;
};

// The order counts: the request's default button is a 0-based index into this list, and messageBox
// pairs the buttons it adds with these entries by position. The & marks the letter that works with
// Alt.
std::vector<BoxButton> boxButtons(MsgButtons buttons) {
    const BoxButton ok{"OK", QMessageBox::AcceptRole, MsgResult::OK};
    const BoxButton cancel{"Abbrechen", QMessageBox::RejectRole, MsgResult::Cancel};
    const BoxButton yes{"&Ja", QMessageBox::YesRole, MsgResult::Yes};
    const BoxButton no{"&Nein", QMessageBox::NoRole, MsgResult::No};
    switch (buttons) {
        case MsgButtons::OK:
            return {ok};
        case MsgButtons::OKCancel:
            return {ok, cancel};
        case MsgButtons::YesNoCancel:
            return {yes, no, cancel};
        case MsgButtons::YesNo:
            return {yes, no};
    }
    return {ok};
}

}  // namespace

QtToolkit::QtToolkit(ViewFactory views) : m_views(std::move(views)) {}

QtToolkit::~QtToolkit() {
    // The override cursor belongs to the application and would otherwise outlast the toolkit.
    if (m_overrideCursor) QApplication::restoreOverrideCursor();
}

std::unique_ptr<FormView> QtToolkit::createView(Form& form, QWidget* parent) {
    return m_views ? m_views(form, *this, parent) : nullptr;
}

void QtToolkit::showModal(Form& form, const Owner& owner) {
    auto* parent = static_cast<QWidget*>(owner.window.native);
    std::unique_ptr<FormView> view = createView(form, parent);
    if (!view) {
        throw Failure(FailureCategory::Internal, failure_number::kInternal,
                      "Für das Formular '" + form.name() + "' gibt es keine Ansicht.");
    }
    // Entered before load(), so that a Load handler can already set the focus or ask for a
    // repaint.
    m_shown[&form] = view.get();
    // Takes the entry out on every way out, a throwing Load handler included. Declared after view,
    // it is destroyed first, so the map does not keep a pointer to a deleted view.
    struct Forget {
        QtToolkit& toolkit;
        const Form& form;
        ~Forget() { toolkit.m_shown.erase(&form); }
    } forget{*this, form};
    form.load();
    if (!form.isLoaded()) return;  // the Load handler unloaded it again
    view->setWindowModality(Qt::ApplicationModal);
    view->exec();
    if (parent && parent->isVisible()) parent->activateWindow();  // the keyboard back to the owner
    // A window closed by other means than the form (the session ending) still unloads it.
    if (form.isLoaded()) form.unload();
}

void QtToolkit::unload(Form& form) {
    // Ends the exec() in showModal, which then goes on with its own clean-up.
    if (FormView* view = viewOf(form)) view->done(QDialog::Accepted);
}

// The pointer is borrowed: showModal owns the view and destroys it on return.
FormView* QtToolkit::viewOf(const Form& form) const {
    auto it = m_shown.find(&form);
    return it == m_shown.end() ? nullptr : it->second;
}

MsgResult QtToolkit::messageBox(const MessageBoxRequest& request) {
    QWidget* parent = static_cast<QWidget*>(request.owner.native);
    if (!parent) parent = QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdString(request.title));
    box.setText(QString::fromStdString(request.text));
    box.setIcon(qtIcon(request.icon));
    const std::vector<BoxButton> buttons = boxButtons(request.buttons);
    std::vector<QPushButton*> added;
    for (const BoxButton& button : buttons)
        added.push_back(box.addButton(QString::fromUtf8(button.text), button.role));
    const auto defaultIndex = static_cast<std::size_t>(request.defaultButton);
    // With Yes, No and Cancel, index 1 makes "&Nein" the default; an index past the end leaves the
    // choice to Qt.
    if (defaultIndex < added.size()) box.setDefaultButton(added[defaultIndex]);
    const MsgResult onClose = closeResult(request.buttons);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Escape and the window's close button then count as this button.
        if (buttons[i].result == onClose) box.setEscapeButton(added[i]);
    }
    // The box must be answerable while the host's window is locked for a run.
    const bool overridden = m_overrideCursor;
    // Override cursors stack: the arrow covers the hourglass and the restore uncovers it. The copy
    // in overridden keeps the two calls paired even if m_overrideCursor changes while the box
    // runs.
    if (overridden) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (overridden) QApplication::restoreOverrideCursor();
    // The keyboard goes back to the window the box was shown over (without a window manager
    // nothing else gives it back).
    if (parent && parent->isVisible()) parent->activateWindow();
    // The buttons are custom ones, for which exec() returns no usable value, so the clicked one is
    // found by its pointer.
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (box.clickedButton() == added[i]) return buttons[i].result;
    }
    return onClose;
}

void QtToolkit::setMousePointer(MousePointer pointer) {
    m_pointer = pointer;
    // The flag allows one push at a time: two Hourglass calls followed by one Default still leave
    // the normal cursor.
    if (pointer == MousePointer::Hourglass && !m_overrideCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_overrideCursor = true;
    } else if (pointer == MousePointer::Default && m_overrideCursor) {
        QApplication::restoreOverrideCursor();
        m_overrideCursor = false;
    }
}

void QtToolkit::repaintNow(Form& form) {
    if (FormView* view = viewOf(form)) m_throttle.request(view->repaintTarget());
}

void QtToolkit::setFocus(Form& form, const Control& control) {
    FormView* view = viewOf(form);
    if (!view) return;
    QWidget* widget = view->findChild<QWidget*>(widgetName(control));
    if (!widget) return;
    // The table takes the focus, not the widget around it. GridWidget has no Q_OBJECT, so
    // qobject_cast would not do here.
    if (auto* grid = dynamic_cast<GridWidget*>(widget)) widget = grid->table();
    // A widget without click focus, such as a plain label, is left alone, as is a disabled one.
    if (!widget->isEnabled() || !(widget->focusPolicy() & Qt::ClickFocus)) return;
    // Not a mouse reason, so GridWidget::focusIn selects the current row.
    widget->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
}

}  // namespace velmora::ui::qt
