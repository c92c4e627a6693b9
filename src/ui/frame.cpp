/*
 * Stores the caption and notifies only when it differs.
 */
#include "ui/frame.h"

namespace velmora::ui {

void Frame::setCaption(std::string caption) {
    if (m_caption == caption) return;
    m_caption = std::move(caption);
    notify(Change::Caption);
}

}  // namespace velmora::ui
