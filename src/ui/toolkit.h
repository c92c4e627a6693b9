#pragma once
// The Toolkit port: what the windowing system does for a form. Showing a form modally over an
// owner, unloading it, message boxes, the screen's mouse pointer, an immediate repaint and the
// keyboard focus.
// Two implementations: the Qt one for people (ui/qt) and ScriptedToolkit for tests and the
// command line.

#include <cstdint>
#include <string>

#include "session/host_api.h"

namespace velmora::ui {

class Control;
class Form;

enum class MsgButtons { OK, OKCancel, YesNoCancel, YesNo };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
// Which button is the default one, counted from the first button of the set.
enum class MsgDefault { Button1, Button2, Button3 };
enum class MsgResult { OK, Cancel, Yes, No };
enum class MousePointer { Default, Hourglass };

// Which message a box is, so that a program answering boxes (the command line, tests) knows it
// by what it is, not by its title or its buttons. One name for each message box of the plug-in's
// dialogs; their texts are defined with them (export/message_boxes.h).
enum class MessageId {
    Unnamed,           // a box without an identity of its own
    InvalidDate,       // a date box holds no date
    StartAfterEnd,     // the period's start lies after its end
    ExportHints,       // the hints about open criteria, confirmed or cancelled
    FileExists,        // the overwrite question
    FileChanged,       // the file found was replaced while the question was open
    FileNotDeletable,  // the file found cannot be replaced
    NoData,            // no data for the criteria
    TooLarge,          // the list does not fit one worksheet
    NameTaken,         // another run took the workbook's name meanwhile
    Exported,          // the workbook is written
    ViewMissing,       // the sales view is missing: no export possible
    FolderNotOpened,   // the export folder cannot be shown in the file manager
};

struct MessageBoxRequest {
    MessageId id = MessageId::Unnamed;
    std::string text;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    MsgDefault defaultButton = MsgDefault::Button1;
    std::string title;
    hostapi::WindowRef owner;  // null: the active window
};

// The owner a form is shown over: the window (the host's main window, or another form's) and,
// when the owner is one of our forms, that form.
struct Owner {
    hostapi::WindowRef window;
    const Form* form = nullptr;
};

class Toolkit {
public:
    virtual ~Toolkit();

    // Loads the form when it is not loaded yet (its Load handler runs), shows it modally over
    // `owner` and returns when it has been unloaded.
    virtual void showModal(Form& form, const Owner& owner) = 0;
    // Closes the window of a form that is being unloaded; called by Form::unload.
    virtual void unload(Form& form) = 0;
    // Shows a message box and returns the button chosen; closing the box by its frame answers
    // Cancel where the box has a Cancel button, otherwise the only button.
    virtual MsgResult messageBox(const MessageBoxRequest& request) = 0;
    virtual void setMousePointer(MousePointer pointer) = 0;
    virtual MousePointer mousePointer() const = 0;
    // Paints what changed on the form now, while the program goes on working.
    virtual void repaintNow(Form& form) = 0;
    // Gives the keyboard focus to `control` of `form`; the text of a text or date box is
    // selected, so that typing replaces it. Nothing happens when the form has no window or the
    // control cannot take the focus.
    virtual void setFocus(Form& form, const Control& control) = 0;

    // The buttons' results in order, and the result of a box closed by its frame.
    static MsgResult buttonResult(MsgButtons buttons, MsgDefault which);
    static MsgResult closeResult(MsgButtons buttons);
};

}  // namespace velmora::ui
