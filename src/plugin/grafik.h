#pragma once
// The hidden form `Grafik`: it is never shown and only carries the plug-in's menu entry, the
// caption of its label `Bezeichnung` and the picture of its image control `Image1` (a 32 x 32
// pixel, 16-colour icon: a sheet of paper with a bar chart, drawn in code). The form is loaded
// by the first access to it and unloaded explicitly, as the host's forms are.

#include <memory>
#include <string>

#include "session/host_api.h"

namespace velmora::plugin {

class Grafik {
public:
    struct Label {
        std::string Caption;
    };
    struct Image {
        hostapi::Picture Picture;
    };

    Label Bezeichnung;
    Image Image1;

    // The loaded form; loads it when it is not loaded.
    static Grafik& form();
    static bool isLoaded();
    static void Unload();

private:
    Grafik();
};

// The entry picture: 32 x 32 pixels, 16 colours.
hostapi::Picture entryPicture();

}  // namespace velmora::plugin
