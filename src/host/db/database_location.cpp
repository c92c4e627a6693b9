/*
 * Sorts a location text into PostgreSQL or SQLite by its form alone, without opening anything.
 * Masking uses the same tests as parsing, so both agree on what is a connection text; a file path
 * is returned unchanged.
 */
#include "host/db/database_location.h"

namespace velmora::host {
namespace {

bool startsWith(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

bool isKeyValueForm(const std::string& s) {
    // libpq's key=value form: the first word is followed by '=' (host=..., dbname=...).
    size_t eq = s.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    // Only small letters, underscores and spaces may precede the '=', so "host=db" matches while
    // "/data/a=b.db" stays a file path.
    for (size_t i = 0; i < eq; ++i) {
        char c = s[i];
        if (!((c >= 'a' && c <= 'z') || c == '_' || c == ' ')) return false;
    }
    return s.find('/') == std::string::npos || s.find('/') > eq;
}

std::string maskUri(const std::string& s) {
    std::string out = s;
    size_t scheme = out.find("://");
    // The '@' is sought backwards from the end of the authority, so one in the path or query is
    // not taken for the end of the user part.
    size_t authorityEnd = out.find_first_of("/?", scheme + 3);
    size_t at =
        out.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
    if (at != std::string::npos && at > scheme) {
        size_t colon = out.find(':', scheme + 3);
        if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
    size_t q = out.find('?');
    while (q != std::string::npos) {
        size_t start = q + 1;
        size_t end = out.find('&', start);
        if (out.compare(start, 9, "password=") == 0) {
            out.replace(start + 9, (end == std::string::npos ? out.size() : end) - start - 9,
                        "***");
            // The replacement shifted the text, so the next '&' has to be found again.
            end = out.find('&', start);
        }
        q = end;
    }
    return out;
}

std::string maskKeyValue(const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t key = s.find("password", i);
        if (key == std::string::npos) {
            out += s.substr(i);
            break;
        }
        size_t j = key + 8;
        while (j < s.size() && s[j] == ' ') ++j;
        bool wordStart = key == 0 || s[key - 1] == ' ';
        if (!wordStart || j >= s.size() || s[j] != '=') {
            // The word is not a key here, for instance in "user=password", and is copied as it
            // stands. j is already past it, so the loop moves on.
            out += s.substr(i, j - i);
            i = j;
            continue;
        }
        ++j;
        while (j < s.size() && s[j] == ' ') ++j;
        out += s.substr(i, j - i) + "***";
        if (j < s.size() && s[j] == '\'') {
            // A backslash skips the character after it, so an escaped quote does not end the
            // value. Without a closing quote j passes the end, which also ends the outer loop.
            ++j;
            while (j < s.size() && s[j] != '\'') j += (s[j] == '\\') ? 2 : 1;
            ++j;
        } else {
            while (j < s.size() && s[j] != ' ') ++j;
        }
        i = j;
    }
    return out;
}

}  // namespace

DatabaseLocation parseDatabaseLocation(const std::string& location) {
    if (startsWith(location, "postgresql://") || startsWith(location, "postgres://") ||
        isKeyValueForm(location))
        return {DatabaseLocation::Engine::Postgres, location};
    if (startsWith(location, "sqlite:"))
        return {DatabaseLocation::Engine::Sqlite, location.substr(7)};
    return {DatabaseLocation::Engine::Sqlite, location};
}

std::string maskedLocation(const std::string& location) {
    if (startsWith(location, "postgresql://") || startsWith(location, "postgres://"))
        return maskUri(location);
    if (isKeyValueForm(location)) return maskKeyValue(location);
    return location;
}

}  // namespace velmora::host
