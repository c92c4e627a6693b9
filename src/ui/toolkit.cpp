/*
 * Maps a button set to results without any window: by position for the default button, and for a
 * box closed by its frame.
 */
#include "ui/toolkit.h"

namespace velmora::ui {

Toolkit::~Toolkit() = default;

MsgResult Toolkit::buttonResult(MsgButtons buttons, MsgDefault which) {
    const int n = static_cast<int>(which);
    switch (buttons) {
        case MsgButtons::OK:
            return MsgResult::OK;
        case MsgButtons::OKCancel:
            return n == 0 ? MsgResult::OK : MsgResult::Cancel;
        case MsgButtons::YesNoCancel:
            return n == 0 ? MsgResult::Yes : n == 1 ? MsgResult::No : MsgResult::Cancel;
        case MsgButtons::YesNo:
            // A position past the end of a set falls to its last button: Button3 with YesNo yields
            // No.
            return n == 0 ? MsgResult::Yes : MsgResult::No;
    }
    return MsgResult::OK;
}

MsgResult Toolkit::closeResult(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::OK:
            return MsgResult::OK;
        case MsgButtons::OKCancel:
        case MsgButtons::YesNoCancel:
            return MsgResult::Cancel;
        // Without a Cancel button, closing counts as No.
        case MsgButtons::YesNo:
            return MsgResult::No;
    }
    return MsgResult::Cancel;
}

}  // namespace velmora::ui
