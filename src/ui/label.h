#pragma once
// A caption and nothing the user can change: a label, or a frame, the captioned box that groups
// other controls (its option buttons form one group). To the program both are the same control,
// a caption; only their views differ (ui/qt: a QLabel, a QGroupBox).

#include <string>

#include "ui/control.h"

namespace velmora::ui {

class Label : public Control {
public:
    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);

private:
    std::string m_caption;
};

// A frame (`Frame1`) is a label to the program.
using Frame = Label;

}  // namespace velmora::ui
