/*
 * Carries a form through loading, showing and unloading, and tells its observers about each change
 * of state. The loaded flag guards load() and unload(), so each takes effect only in alternation
 * with the other. Windows and message boxes are left to the toolkit, which gets the form or its
 * native window as owner.
 */
#include "ui/form.h"

namespace velmora::ui {

Form::Form(Toolkit& toolkit, std::string name) : m_toolkit(toolkit), m_name(std::move(name)) {}

Form::~Form() = default;

void Form::setCaption(std::string caption) {
    if (m_caption == caption) return;
    m_caption = std::move(caption);
    notify(Event::Caption);
}

void Form::setNativeWindow(hostapi::WindowRef window) {
    m_window = window;
    notify(Event::NativeWindow);
}

void Form::load() {
    if (m_loaded) return;
    // Set before the observers and onLoad() run, so that a load() called from within them returns
    // at once.
    m_loaded = true;
    notify(Event::Loaded);
    onLoad();
}

void Form::unload() {
    if (!m_loaded) return;
    m_loaded = false;
    // The handler runs before the toolkit unloads the form; observers hear of it last.
    onUnload();
    m_toolkit.unload(*this);
    notify(Event::Unloaded);
}

void Form::showModal(hostapi::WindowRef owner) {
    m_toolkit.showModal(*this, Owner{owner, nullptr});
}

void Form::showModal(const Form& owner) {
    m_toolkit.showModal(*this, Owner{owner.nativeWindow(), &owner});
}

MsgResult Form::msgBox(MessageBoxRequest request) {
    // Replaces whatever owner the caller put into the request.
    request.owner = m_window;
    return m_toolkit.messageBox(request);
}

MsgResult Form::msgBox(std::string text, MsgButtons buttons, MsgIcon icon, std::string title,
                       MsgDefault defaultButton) {
    MessageBoxRequest request;
    request.text = std::move(text);
    request.buttons = buttons;
    request.icon = icon;
    request.defaultButton = defaultButton;
    request.title = std::move(title);
    return msgBox(std::move(request));
}

int Form::observe(Observer observer) {
    const int id = m_nextId++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void Form::unobserve(int id) {
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

void Form::notify(Event event) {
    // Works on a copy, since an observer may add or remove observers while it runs. One removed
    // during the round is still called in it.
    const auto observers = m_observers;
    for (const auto& [id, observer] : observers) {
        if (observer) observer(event);
    }
}

}  // namespace velmora::ui
