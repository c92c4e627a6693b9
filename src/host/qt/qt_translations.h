#pragma once
// Qt's own texts in the host's language: the standard buttons, the file and directory dialog,
// the names of shortcut keys ("Strg+Q"), from Qt's translations (qtbase_<language>.qm in Qt's
// translations folder; Debian's qt6-translations-l10n).

#include <cstdint>

namespace velmora::host::qt {

// Loads Qt's translation for the host's language into the running application, replacing the
// one loaded before: German when `hostLanguage` is 49 (info 104), else the system locale's.
// Also makes that locale Qt's default. Returns false when Qt has no translation for it (its
// texts then stay English).
bool installQtTranslations(int32_t hostLanguage);

}  // namespace velmora::host::qt
