#include "session/system_error.h"

#include <locale.h>
#include <string.h>

namespace velmora::session {
namespace {

// The German locale for messages and their character set, made once; null when not installed.
locale_t germanMessages() {
    static const locale_t locale =
        newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::string systemErrorText(int error) {
    const locale_t german = germanMessages();
    return german ? strerror_l(error, german) : strerror(error);
}

std::string systemErrorText(const std::error_code& error) {
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return systemErrorText(error.value());
    }
    return error.message();
}

}  // namespace velmora::session
