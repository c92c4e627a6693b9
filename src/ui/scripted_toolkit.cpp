/*
 * Stands in for a windowed toolkit without opening a window: it records the calls and answers them
 * from what was set up before. Showing a form loads it, runs the next script queued under its name
 * and unloads it, all within showModal.
 */
#include "ui/scripted_toolkit.h"

#include "session/failure.h"
#include "ui/control.h"
#include "ui/form.h"

namespace velmora::ui {

ScriptedToolkit::ScriptedToolkit() : m_policy(answerDefaultButton()) {}

ScriptedToolkit::Policy ScriptedToolkit::answerDefaultButton() {
    return [](const MessageBoxRequest& request) {
        return buttonResult(request.buttons, request.defaultButton);
    };
}

ScriptedToolkit::Policy ScriptedToolkit::refuseAll() {
    return [](const MessageBoxRequest& request) -> MsgResult {
        throw Failure(FailureCategory::Internal, failure_number::kInternal,
                      "Unerwartete Meldung: " + request.title + ": " + request.text);
    };
}

void ScriptedToolkit::whenShown(const std::string& formName, Script script) {
    m_scripts[formName].push_back(std::move(script));
}

// Clears only what was recorded; scripts, prepared answers, the policy and the current pointer
// stay.
void ScriptedToolkit::clearRecords() {
    m_boxes.clear();
    m_modals.clear();
    m_pointerChanges.clear();
    m_unloaded.clear();
    m_focus.clear();
    m_repaints = 0;
}

void ScriptedToolkit::showModal(Form& form, const Owner& owner) {
    m_modals.push_back(ModalRecord{form.name(), owner.form ? owner.form->name() : std::string(),
                                   owner.window, m_pointer});
    form.load();
    // The form's script is not used up in this case.
    if (!form.isLoaded()) return;  // the Load handler unloaded it again
    auto it = m_scripts.find(form.name());
    if (it != m_scripts.end() && !it->second.empty()) {
        // Taken off the queue before it runs, so showing the same form from inside the script gets
        // the next one.
        Script script = std::move(it->second.front());
        it->second.pop_front();
        try {
            script(form);
        } catch (...) {
            form.unload();  // the modal showing ends with the failure, as its window would close
            throw;
        }
    }
    // Without a script the form is unloaded right after loading, so showModal does not wait.
    form.unload();
}

void ScriptedToolkit::unload(Form& form) { m_unloaded.push_back(form.name()); }

MsgResult ScriptedToolkit::messageBox(const MessageBoxRequest& request) {
    MsgResult answer;
    // Queued answers come first and are used up one by one, then an answer for the request's id,
    // which stays for later boxes, then the policy.
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    } else if (auto byId = m_answersById.find(request.id); byId != m_answersById.end()) {
        answer = byId->second;
    } else {
        answer = m_policy(request);
    }
    // Reached only with an answer: a box that refuseAll rejects throws before it is recorded.
    m_boxes.push_back(MessageBoxRecord{request, answer});
    return answer;
}

void ScriptedToolkit::setMousePointer(MousePointer pointer) {
    m_pointer = pointer;
    // Repeated calls with the same pointer are recorded too.
    m_pointerChanges.push_back(pointer);
}

void ScriptedToolkit::repaintNow(Form& form) { ++m_repaints; }

void ScriptedToolkit::setFocus(Form& form, const Control& control) {
    m_focus.push_back(FocusRecord{form.name(), control.name(), control.index()});
}

}  // namespace velmora::ui
