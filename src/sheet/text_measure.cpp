/*
 * Turns a font request and a UTF-8 text into widths and line heights in points. face() resolves
 * family, weight and slant to a font file and opens it once per key; width() then adds up
 * design-unit advances and scales the sum at the end, taking ASCII from the face's own table and
 * other characters through advance(). FreeType calls after construction and the face map are
 * guarded by m_fill, while advances below U+10000 that are already cached are read without the
 * lock.
 */
#include "sheet/text_measure.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "session/failure.h"
#include "sheet/utf.h"

namespace velmora::sheet {

namespace {

[[noreturn]] void fail(const std::string& text) {
    throw Failure(FailureCategory::Internal, failure_number::kSheet, text);
}

}  // namespace

TextMeasure::TextMeasure() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        fail("Die Schriftbibliothek (FreeType) ließ sich nicht starten.");
    m_library = library;
    if (!FcInit()) {
        FT_Done_FreeType(library);
        fail("Die Schriftauswahl (fontconfig) ließ sich nicht starten.");
    }
}

TextMeasure::~TextMeasure() {
    // The faces go before the library, because FT_Done_FreeType also discards the faces still open
    // and their handles would then dangle.
    for (auto& entry : m_faces) FT_Done_Face(static_cast<FT_Face>(entry.second->m_ftFace));
    FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

const TextMeasure::Face& TextMeasure::face(std::string_view family, bool bold, bool italic) {
    std::lock_guard lock(m_fill);  // FreeType's library, while other threads measure
    // The style becomes part of the key, so bold upright Arial is stored as "Arial|b-", apart from
    // "Arial|--".
    std::string key(family);
    key += bold ? "|b" : "|-";
    key += italic ? "i" : "-";
    if (auto it = m_faces.find(key); it != m_faces.end()) return *it->second;

    // A string_view need not end in a NUL, which fontconfig's C interface relies on.
    const std::string familyText(family);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyText.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions have to precede FcFontMatch: the first applies the configured aliases,
    // the second fills in what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
        if (match != nullptr) FcPatternDestroy(match);
        fail("Für die Schriftart \"" + familyText + "\" wurde keine Schriftdatei gefunden.");
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    auto entry = std::make_unique<Face>();
    // The file name belongs to the match pattern, so it is copied before the pattern is destroyed.
    entry->m_file = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);

    FT_Face handle = nullptr;
    if (FT_New_Face(static_cast<FT_Library>(m_library), entry->m_file.c_str(), index, &handle) !=
        0) {
        fail("Die Schriftdatei \"" + entry->m_file + "\" ließ sich nicht öffnen.");
    }
    entry->m_ftFace = handle;
    // The fallback keeps the divisor in width() and lineHeight() above zero.
    entry->m_unitsPerEm = handle->units_per_EM > 0 ? handle->units_per_EM : 2048;
    entry->m_lineHeightUnits =
        handle->height > 0 ? handle->height : handle->ascender - handle->descender;
    // Characters below 0x20 keep the 0 of the value-initialised table and add no width.
    for (char32_t cp = 0; cp < 256; ++cp) {
        FT_Fixed units = 0;
        const FT_UInt glyph = FT_Get_Char_Index(handle, cp);
        if (cp >= 0x20 && FT_Get_Advance(handle, glyph, FT_LOAD_NO_SCALE, &units) == 0) {
            entry->m_latin[cp] = static_cast<float>(units);
        }
    }
    // The marker is negative because 0 is a valid advance, for instance of a combining mark.
    entry->m_bmp = std::make_unique<std::atomic<float>[]>(0x10000);
    for (char32_t cp = 0; cp < 0x10000; ++cp)
        entry->m_bmp[cp].store(-1.0f, std::memory_order_relaxed);
    // The reference stays valid when the map grows, since the Face lives on the heap and just its
    // owning pointer moves.
    const Face& stored = *entry;
    m_faces.emplace(std::move(key), std::move(entry));
    return stored;
}

float TextMeasure::advance(const Face& face, char32_t cp) const {
    if (cp < 256) return face.m_latin[cp];
    if (cp < 0x10000) {
        if (const float known = face.m_bmp[cp].load(std::memory_order_relaxed); known >= 0)
            return known;
    }
    // Two threads can miss the same character and take the lock in turn; the second then looks up
    // the same advance again and stores an equal value, which is why relaxed order is enough.
    std::lock_guard lock(m_fill);
    if (cp >= 0x10000) {
        if (auto it = face.m_others.find(cp); it != face.m_others.end()) return it->second;
    }
    auto handle = static_cast<FT_Face>(face.m_ftFace);
    FT_Fixed units = 0;
    const FT_UInt glyph = FT_Get_Char_Index(handle, cp);
    float value = 0;
    // A character the face lacks is measured as its replacement glyph (index 0), as shown.
    if (FT_Get_Advance(handle, glyph, FT_LOAD_NO_SCALE, &units) == 0)
        value = static_cast<float>(units);
    if (cp < 0x10000) {
        face.m_bmp[cp].store(value, std::memory_order_relaxed);
    } else {
        face.m_others.emplace(cp, value);
    }
    return value;
}

double TextMeasure::width(const Face& face, double sizePt, std::string_view text) const {
    double units = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            units += face.m_latin[c];
            ++pos;
        } else {
            units += advance(face, decodeUtf8(text, pos));
        }
    }
    // An advance of 1024 units at 10 pt with 2048 units per em gives 1024 * 10 / 2048 = 5 pt.
    return units * sizePt / face.m_unitsPerEm;
}

double TextMeasure::lineHeight(const Face& face, double sizePt) const {
    return face.m_lineHeightUnits * sizePt / face.m_unitsPerEm;
}

double TextMeasure::characterUnit() {
    if (m_characterUnit == 0) m_characterUnit = width(face("Arial", false, false), 10.0, "0");
    return m_characterUnit;
}

}  // namespace velmora::sheet
