#pragma once
// The Toolkit port under Qt: forms are shown as modal dialogs over their owner's window
// (the host's main window or another form's view), message boxes are QMessageBoxes with
// German buttons, the hourglass is the application's override cursor, and a form's repaint
// requests are coalesced (RepaintThrottle).
//
// Which window a form gets is not decided here: the toolkit is made with a factory of views
// (the plug-in's Qt front end hands it the one that knows its dialogs); showing a form for which
// it builds none fails.

#include <functional>
#include <map>
#include <memory>

#include "ui/qt/repaint_throttle.h"
#include "ui/toolkit.h"

class QWidget;

namespace velmora::ui::qt {

class FormView;
class QtToolkit;

// Builds the window of `form` over `parent`, or null for a form it has no window for.
using ViewFactory =
    std::function<std::unique_ptr<FormView>(Form& form, QtToolkit& toolkit, QWidget* parent)>;

class QtToolkit : public Toolkit {
public:
    explicit QtToolkit(ViewFactory views);
    ~QtToolkit() override;

    void showModal(Form& form, const Owner& owner) override;
    void unload(Form& form) override;
    MsgResult messageBox(const MessageBoxRequest& request) override;
    void setMousePointer(MousePointer pointer) override;
    MousePointer mousePointer() const override { return m_pointer; }
    void repaintNow(Form& form) override;
    // The widget named after the control in the form's view (a grid's table).
    void setFocus(Form& form, const Control& control) override;

    // The view of a form that is being shown, or null.
    FormView* viewOf(const Form& form) const;
    const RepaintThrottle& throttle() const { return m_throttle; }

    // Builds the view of `form` through the factory (null for a form without one).
    std::unique_ptr<FormView> createView(Form& form, QWidget* parent);

private:
    ViewFactory m_views;
    std::map<const Form*, FormView*> m_shown;
    MousePointer m_pointer = MousePointer::Default;
    bool m_overrideCursor = false;
    RepaintThrottle m_throttle;
};

}  // namespace velmora::ui::qt
