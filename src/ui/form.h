#pragma once
// The base of every form: its name, window title, the toolkit it is shown with, the native
// window a view may set, and loading and unloading. A form is loaded once (its Load handler,
// onLoad, runs) before it is shown; unloading runs onUnload and closes its window.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "session/host_api.h"
#include "ui/toolkit.h"

namespace velmora::ui {

class Form {
public:
    enum class Event { Caption, Loaded, Unloaded, NativeWindow };
    using Observer = std::function<void(Event)>;

    Form(Toolkit& toolkit, std::string name);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Toolkit& toolkit() const { return m_toolkit; }
    const std::string& name() const { return m_name; }

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);

    // The window a view built for this form (null without a window system).
    hostapi::WindowRef nativeWindow() const { return m_window; }
    void setNativeWindow(hostapi::WindowRef window);

    bool isLoaded() const { return m_loaded; }
    // Runs the Load handler once; later calls do nothing until the form is unloaded.
    void load();
    // Runs the Unload handler and closes the window; nothing when not loaded.
    void unload();

    // Shows the form modally over a window (the host's) or over another form.
    void showModal(hostapi::WindowRef owner);
    void showModal(const Form& owner);

    // A message box owned by this form's window.
    MsgResult msgBox(MessageBoxRequest request);
    MsgResult msgBox(std::string text, MsgButtons buttons, MsgIcon icon, std::string title,
                     MsgDefault defaultButton = MsgDefault::Button1);

    // Gives the keyboard focus to one of this form's controls (through the toolkit).
    void setFocus(const Control& control) { m_toolkit.setFocus(*this, control); }

    int observe(Observer observer);
    void unobserve(int id);

protected:
    virtual void onLoad() {}
    virtual void onUnload() {}

private:
    void notify(Event event);

    Toolkit& m_toolkit;
    std::string m_name;
    std::string m_caption;
    hostapi::WindowRef m_window;
    bool m_loaded = false;
    int m_nextId = 1;
    std::vector<std::pair<int, Observer>> m_observers;
};

}  // namespace velmora::ui
