#pragma once
// Converting the forms' twips (1/1440 inch) to pixels. The forms were designed for a small
// system font (about 13 pixels a line at 96 dpi, 15 twips a pixel); today's fonts are taller,
// so every place is scaled by the font's line height over the design font's, never below 1.

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora::ui::qt {

class Twips {
public:
    explicit Twips(const QWidget* widget) {
        const double lineHeight = QFontMetrics(widget->font()).height();
        m_pixelsPerTwip = std::max(1.0, lineHeight / 13.0) / 15.0;
    }
    // A scale of its own: `pixelsPerTwip` pixels a twip.
    static Twips withScale(double pixelsPerTwip) {
        Twips twips;
        twips.m_pixelsPerTwip = pixelsPerTwip;
        return twips;
    }
    double pixelsPerTwip() const { return m_pixelsPerTwip; }

    int toPixels(int32_t twips) const {
        return static_cast<int>(std::lround(twips * m_pixelsPerTwip));
    }
    int32_t fromPixels(int pixels) const {
        return static_cast<int32_t>(std::lround(pixels / m_pixelsPerTwip));
    }

private:
    Twips() = default;
    double m_pixelsPerTwip = 1.0 / 15.0;
};

}  // namespace velmora::ui::qt
