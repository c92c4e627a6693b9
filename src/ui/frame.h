#pragma once
// A frame: a captioned box that groups other controls (its option buttons form one group).

#include <string>

#include "ui/control.h"

namespace velmora::ui {

class Frame : public Control {
public:
    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);

private:
    std::string m_caption;
};

}  // namespace velmora::ui
