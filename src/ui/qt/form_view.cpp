/*
 * Ties a dialog to a Form for the dialog's lifetime: the constructor registers a caption observer
 * and the native window, and the destructor withdraws them. A close request arrives in reject,
 * which unloads a form that is still loaded and otherwise ends the dialog.
 */
#include "ui/qt/form_view.h"

#include <QKeyEvent>
#include <QString>

namespace velmora::ui::qt {

FormView::FormView(Form& form, QWidget* parent) : QDialog(parent), m_form(form) {
    setWindowTitle(QString::fromStdString(form.caption()));
    m_observer = form.observe([this](Form::Event event) {
        if (event == Form::Event::Caption) setWindowTitle(QString::fromStdString(m_form.caption()));
    });
    form.setNativeWindow(hostapi::WindowRef{static_cast<QWidget*>(this)});
}

FormView::~FormView() {
    m_form.unobserve(m_observer);
    // Cleared only while it still names this dialog, so a window set later by another view is
    // kept.
    if (m_form.nativeWindow().native == static_cast<QWidget*>(this)) m_form.setNativeWindow({});
}

void FormView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        cancelKey();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormView::reject() {
    if (!mayClose()) return;
    if (m_form.isLoaded()) {
        m_form.unload();
    } else {
        QDialog::reject();
    }
}

}  // namespace velmora::ui::qt
