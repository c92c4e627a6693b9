// Writes the plug-in's menu picture (32 x 32 pixels, 16 colours) as an SVG icon for the desktop
// entry: one rectangle per run of equal pixels in a row, drawn without smoothing so that the
// icon stays the picture the host's window shows at any size.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "plugin/grafik.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Aufruf: velmora_make_icon DATEI.svg\n";
        return 2;
    }
    const velmora::hostapi::Picture picture = velmora::plugin::entryPicture();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << picture.width << "\" height=\""
        << picture.height << "\" viewBox=\"0 0 " << picture.width << " " << picture.height
        << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < picture.height; ++y) {
        int x = 0;
        while (x < picture.width) {
            const uint8_t colour = picture.pixels[y * picture.width + x];
            int end = x + 1;
            while (end < picture.width && picture.pixels[y * picture.width + end] == colour) ++end;
            char fill[8];
            std::snprintf(fill, sizeof fill, "%06X", picture.palette.at(colour) & 0xFFFFFFu);
            out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
                << "\" height=\"1\" fill=\"#" << fill << "\"/>\n";
            x = end;
        }
    }
    out << "</svg>\n";
    out.close();
    if (!out) {
        std::cerr << "velmora_make_icon: " << argv[1] << " kann nicht geschrieben werden\n";
        return 1;
    }
    return 0;
}
