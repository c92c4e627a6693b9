/*
 * Notifies observers of a caption only when it changed.
 */
#include "ui/label.h"

namespace velmora::ui {

void Label::setCaption(std::string caption) {
    if (m_caption == caption) return;
    m_caption = std::move(caption);
    notify(Change::Caption);
}

}  // namespace velmora::ui
