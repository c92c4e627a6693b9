/*
 * Both directions work in one pass from left to right, and unescapeField takes a backslash
 * together with the character after it, so whatever escapeField wrote reads back unchanged.
 */
#include "session/field_escape.h"

namespace velmora {

std::string escapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            // The backslash must be doubled too: otherwise a typed backslash followed by t would
            // read back as a tab.
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool unescapeField(std::string_view text, std::string& out) {
    // The output is emptied before reading starts, so text must not be a view into out.
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; reaching the end here means the backslash
        // stood alone.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace velmora
