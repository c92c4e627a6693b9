#pragma once
// Shows the hourglass for the lifetime of the object and the default pointer again at its end,
// also when the work in between fails.

#include "ui/toolkit.h"

namespace velmora::ui {

class Hourglass {
public:
    explicit Hourglass(Toolkit& toolkit) : m_toolkit(toolkit) {
        m_toolkit.setMousePointer(MousePointer::Hourglass);
    }
    ~Hourglass() {
        try {
            m_toolkit.setMousePointer(MousePointer::Default);
        } catch (...) {}
    }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    Toolkit& m_toolkit;
};

}  // namespace velmora::ui
