#pragma once
// Text measurement with the real metrics of the fonts: fontconfig resolves a family name with
// its weight and slant to a font file (Arial resolves to the metric-compatible Liberation
// Sans), FreeType reads the glyph advances from it. Advances are read once per face in the
// font's design units and cached (Latin-1 in a table, the rest of the BMP in a table filled on
// demand, beyond it a map), so that measuring a text at any size is a sum of table look-ups and one
// multiplication; no hinting and no kerning, as spreadsheet column widths are computed. Widths and
// heights are in points.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::sheet {

class TextMeasure {
public:
    // One resolved face; owned by the TextMeasure that returned it.
    class Face {
    public:
        const std::string& file() const { return m_file; }
        double unitsPerEm() const { return m_unitsPerEm; }

    private:
        friend class TextMeasure;
        void* m_ftFace = nullptr;
        std::string m_file;
        double m_unitsPerEm = 2048;
        double m_lineHeightUnits = 0;
        std::array<float, 256> m_latin{};
        // The rest of the BMP, each advance filled on its first use (-1 = not yet); atomic, as
        // texts may be measured on several threads at once.
        std::unique_ptr<std::atomic<float>[]> m_bmp;
        mutable std::unordered_map<char32_t, float> m_others;  // beyond the BMP, under m_fill
    };

    // Throws velmora::Failure when FreeType or fontconfig cannot be initialised.
    TextMeasure();
    ~TextMeasure();
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    // The face that fontconfig chooses for the family in the given style; throws
    // velmora::Failure when no font file can be found or opened. May be called while other
    // threads measure.
    const Face& face(std::string_view family, bool bold, bool italic);

    // Advance width of a UTF-8 text at sizePt, in points. May be called on several threads at
    // once (with faces returned before).
    double width(const Face& face, double sizePt, std::string_view text) const;
    // Baseline-to-baseline distance of the face at sizePt (ascender, descender and line gap).
    double lineHeight(const Face& face, double sizePt) const;
    // The unit of column widths: the advance of "0" in Arial 10, in points.
    double characterUnit();

private:
    float advance(const Face& face, char32_t cp) const;

    mutable std::mutex m_fill;  // FreeType's library and faces, and the advances beyond the BMP
    void* m_library = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Face>> m_faces;
    double m_characterUnit = 0;
};

}  // namespace velmora::sheet
