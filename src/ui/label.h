#pragma once
// A label: a caption and nothing the user can change.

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

}  // namespace velmora::ui
