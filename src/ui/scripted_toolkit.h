#pragma once
// The Toolkit for tests and the command line: no windows. Message boxes are answered from a
// queue of answers, then by the answer set for the box's identity (MessageId), then by a policy
// (the default button unless set otherwise), and every box is recorded with its identity, text,
// buttons, icon, default button, title and answer. Pointer changes, modal showings, repaint
// requests and focus requests are recorded as well.
//
// showModal loads the form, runs the script queued for that form's name (what the user would
// do in it), and unloads the form afterwards if the script left it open, as if the user had
// closed its window.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace velmora::ui {

class ScriptedToolkit : public Toolkit {
public:
    using Policy = std::function<MsgResult(const MessageBoxRequest&)>;
    using Script = std::function<void(Form&)>;

    struct MessageBoxRecord {
        MessageBoxRequest request;
        MsgResult answer = MsgResult::OK;
    };
    struct FocusRecord {
        std::string formName;
        std::string controlName;
        int controlIndex = -1;
    };
    struct ModalRecord {
        std::string formName;
        std::string ownerFormName;  // empty when shown over a foreign window
        hostapi::WindowRef ownerWindow;
        MousePointer pointerAtShow = MousePointer::Default;
    };

    ScriptedToolkit();

    void queueAnswer(MsgResult answer) { m_answers.push_back(answer); }
    int32_t pendingAnswers() const { return static_cast<int32_t>(m_answers.size()); }
    void setPolicy(Policy policy) { m_policy = std::move(policy); }
    // Every box of this identity is answered so (until set otherwise).
    void setAnswer(MessageId id, MsgResult answer) { m_answersById[id] = answer; }
    // Policies: the box's default button; a failure for every box (for runs that must not ask).
    static Policy answerDefaultButton();
    static Policy refuseAll();

    // What the user does while `formName` is shown; scripts for one form run in queue order.
    void whenShown(const std::string& formName, Script script);

    const std::vector<MessageBoxRecord>& messageBoxes() const { return m_boxes; }
    const std::vector<ModalRecord>& modalShows() const { return m_modals; }
    const std::vector<MousePointer>& pointerChanges() const { return m_pointerChanges; }
    const std::vector<std::string>& unloadedForms() const { return m_unloaded; }
    int32_t repaintRequests() const { return m_repaints; }
    const std::vector<FocusRecord>& focusRequests() const { return m_focus; }
    void clearRecords();

    void showModal(Form& form, const Owner& owner) override;
    void unload(Form& form) override;
    MsgResult messageBox(const MessageBoxRequest& request) override;
    void setMousePointer(MousePointer pointer) override;
    MousePointer mousePointer() const override { return m_pointer; }
    void repaintNow(Form& form) override;
    void setFocus(Form& form, const Control& control) override;

private:
    std::deque<MsgResult> m_answers;
    std::map<MessageId, MsgResult> m_answersById;
    Policy m_policy;
    std::map<std::string, std::deque<Script>> m_scripts;
    std::vector<MessageBoxRecord> m_boxes;
    std::vector<ModalRecord> m_modals;
    std::vector<MousePointer> m_pointerChanges;
    std::vector<std::string> m_unloaded;
    std::vector<FocusRecord> m_focus;
    MousePointer m_pointer = MousePointer::Default;
    int32_t m_repaints = 0;
};

}  // namespace velmora::ui
