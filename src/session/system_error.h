#pragma once
// System error numbers as the user reads them: in German, worded by the C library's German
// message catalogue ("Keine Berechtigung", "Ist kein Verzeichnis"), whatever locale the process
// runs in (a scheduled job often has LANG=C). Where the German locale is not installed the C
// library's own text is given.

#include <string>
#include <system_error>

#include "session/export_macro.h"

namespace velmora::session {

VELMORA_EXPORT std::string systemErrorText(int error);

// An error code of the system or generic category by its number; any other by its message.
VELMORA_EXPORT std::string systemErrorText(const std::error_code& error);

}  // namespace velmora::session
