/*
 * Stores pictures under 1-based positions, checking both position and picture before the list
 * changes, so a refused Add leaves it as it was.
 */
#include "host/image_list.h"

#include "session/failure.h"

namespace velmora::host {

void ImageList::Add(int32_t& index, const hostapi::Picture& picture) {
    if (index < 1 || index > Count() + 1) {
        throw Failure(FailureCategory::Host, 35600,
                      "Index außerhalb des gültigen Bereichs: " + std::to_string(index));
    }
    const size_t cells = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() != cells) {
        throw Failure(FailureCategory::Host, 481, "Ungültiges Bild");
    }
    // With three pictures, index 2 moves the second and third back, and index 4 appends.
    m_pictures.insert(m_pictures.begin() + (index - 1), picture);
}

}  // namespace velmora::host
