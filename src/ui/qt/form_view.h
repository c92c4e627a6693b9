#pragma once
// The window of a form: a QDialog that carries the form's caption as its title, tells the
// form its native window, and turns the close box into unloading the form.
// The toolkit shows it modally and ends it when the form is unloaded.

#include <QDialog>

#include "ui/form.h"

namespace velmora::ui::qt {

class FormView : public QDialog {
public:
    FormView(Form& form, QWidget* parent);
    ~FormView() override;

    Form& form() const { return m_form; }
    // The widget to paint at once for the form's repaint requests (the dialog itself unless set).
    virtual QWidget* repaintTarget() { return this; }

    void reject() override;

protected:
    // Escape runs cancelKey and never closes the window by itself.
    void keyPressEvent(QKeyEvent* event) override;
    // What Escape does in this window: nothing unless a view gives the form's cancel button.
    virtual void cancelKey() {}
    // Whether the close box may unload the form now (a view refuses while a run is going on).
    virtual bool mayClose() const { return true; }

private:
    Form& m_form;
    int m_observer = 0;
};

}  // namespace velmora::ui::qt
