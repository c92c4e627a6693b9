#pragma once
// The host's image list (object 100): the pictures of the menu entries, 1-based.

#include <vector>

#include "session/host_api.h"

namespace velmora::host {

class ImageList : public hostapi::ImageList, private hostapi::ListImages {
public:
    hostapi::ListImages& ListImagesCollection() override { return *this; }
    int32_t Count() override { return static_cast<int32_t>(m_pictures.size()); }
    // Inserts at `index` (1..Count()+1); throws Failure for another index or an empty picture.
    void Add(int32_t& index, const hostapi::Picture& picture) override;

    const std::vector<hostapi::Picture>& pictures() const { return m_pictures; }

private:
    std::vector<hostapi::Picture> m_pictures;
};

}  // namespace velmora::host
