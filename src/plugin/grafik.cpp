/*
 * Keeps at most one form object, built on first access and destroyed on request, and paints its
 * icon pixel by pixel. The accessors share a single owning pointer, so a reference obtained from
 * form() dangles once Unload has run, and the next form() call builds a new object with the
 * original caption and picture. There is no locking around that pointer.
 */
#include "plugin/grafik.h"

namespace velmora::plugin {
namespace {

std::unique_ptr<Grafik>& loadedForm() {
    // A function-local static is constructed on first use, so access does not depend on the
    // initialisation order of other source files.
    static std::unique_ptr<Grafik> form;
    return form;
}

// The 16 colours of the classic icon palette.
enum Colour : uint8_t {
    // The values are indexes into the palette of entryPicture and must keep its order: kRed is 9,
    // and entry 9 there is 0xFF0000.
    kBlack = 0,
    kMaroon,
    kGreen,
    kOlive,
    kNavy,
    kPurple,
    kTeal,
    kSilver,
    kGray,
    kRed,
    kLime,
    kYellow,
    kBlue,
    kFuchsia,
    kAqua,
    kWhite
};

}  // namespace

Grafik::Grafik() {
    Bezeichnung.Caption = "Umsatzlisten nach PLZ / Kundengruppen";
    Image1.Picture = entryPicture();
}

Grafik& Grafik::form() {
    // The constructor is private, so std::make_unique could not call it.
    if (!loadedForm()) loadedForm().reset(new Grafik());
    return *loadedForm();
}

bool Grafik::isLoaded() { return loadedForm() != nullptr; }

void Grafik::Unload() { loadedForm().reset(); }

hostapi::Picture entryPicture() {
    constexpr int kSize = 32;
    hostapi::Picture picture;
    picture.width = kSize;
    picture.height = kSize;
    picture.palette = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    picture.pixels.assign(kSize * kSize, kSilver);
    // Points outside the picture are dropped. Pixels lie row by row, so (5, 2) is index 2 * 32 + 5
    // = 69.
    auto set = [&](int x, int y, uint8_t colour) {
        if (x >= 0 && x < kSize && y >= 0 && y < kSize) picture.pixels[y * kSize + x] = colour;
    };
    // Both corners are inclusive: 10, 19 to 12, 25 paints 3 by 7 pixels.
    auto fill = [&](int x0, int y0, int x1, int y1, uint8_t colour) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y, colour);
    };

    // The sheet: white paper with a black edge and a folded upper right corner.
    constexpr int left = 5, top = 2, right = 26, bottom = 29, fold = 6;
    fill(left, top, right, bottom, kWhite);
    for (int y = top; y <= bottom; ++y) {
        set(left, y, kBlack);
        set(right, y, kBlack);
    }
    for (int x = left; x <= right; ++x) {
        set(x, top, kBlack);
        set(x, bottom, kBlack);
    }
    // Each row starts one pixel further right, cutting the corner along a diagonal from (20, 2) to
    // (25, 7).
    for (int i = 0; i < fold; ++i) {
        for (int x = right - fold + 1 + i; x <= right; ++x) set(x, top + i, kSilver);
        set(right - fold + i, top + i, kBlack);
    }
    fill(right - fold, top + 1, right - fold, top + fold, kBlack);
    for (int x = right - fold; x <= right; ++x) set(x, top + fold, kBlack);
    // Gray must come before the silver pass, which repaints the part above the diagonal: row 3
    // keeps gray only at x = 21, row 7 from 21 to 25.
    fill(right - fold + 1, top + 1, right - 1, top + fold - 1, kGray);
    for (int i = 0; i < fold - 1; ++i)
        for (int x = right - fold + 2 + i; x <= right - 1; ++x) set(x, top + 1 + i, kSilver);

    // Ruled header lines, then the chart with its axes and four bars.
    fill(8, 5, 17, 5, kGray);
    fill(8, 8, 15, 8, kGray);
    fill(8, 12, 8, 26, kBlack);
    fill(8, 26, 24, 26, kBlack);
    fill(10, 19, 12, 25, kBlue);
    fill(14, 15, 16, 25, kRed);
    fill(18, 21, 20, 25, kGreen);
    fill(22, 13, 24, 25, kYellow);
    // Painted after the yellow bar, because it recolours that bar's right column.
    for (int y = 13; y <= 25; ++y) set(24, y, kOlive);
    return picture;
}

}  // namespace velmora::plugin
