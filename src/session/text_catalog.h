#pragma once
// Translated texts by text number. Without a catalog for the chosen language the German text
// stands; the German texts of every number the plug-in uses are built in.

#include <cstdint>
#include <string>

#include "session/export_macro.h"

namespace velmora::support {

class VELMORA_EXPORT Catalog {
public:
    void SetLanguage(int32_t languageId) { m_language = languageId; }
    int32_t language() const { return m_language; }
    // The text of `textNumber` in the current language; `defaultText` for an unknown number.
    std::string Translate(int32_t textNumber, const std::string& defaultText) const;

private:
    int32_t m_language = 0;
};

}  // namespace velmora::support
