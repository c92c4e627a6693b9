#include "host/db/text_fold.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

namespace velmora::host {
namespace {

// The C.UTF-8 locale of the C library, created once; null when the system lacks it (then only
// ASCII and Latin-1 letters are folded, by the table below).
locale_t utf8Locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

char32_t foldCodePoint(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (locale_t loc = utf8Locale())
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    return c;
}

// Decodes one code point at `pos`; an invalid sequence yields its first byte as a code point
// above the Unicode range (so that it never folds and compares only with itself).
char32_t decode(std::string_view s, size_t& pos) {
    auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    int len = (b >= 0xF0 && b < 0xF8) ? 4 : (b >= 0xE0) ? 3 : (b >= 0xC0) ? 2 : 0;
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return 0x110000 + b;
    }
    char32_t c = b & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        auto cb = static_cast<unsigned char>(s[pos + i]);
        if ((cb & 0xC0) != 0x80) {
            ++pos;
            return 0x110000 + b;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    pos += len;
    return c;
}

void encode(char32_t c, std::string& out) {
    if (c >= 0x110000) {
        out += static_cast<char>(c - 0x110000);
        return;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string foldedCodePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) out += foldCodePoint(decode(s, pos));
    return out;
}

}  // namespace

std::string foldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) encode(foldCodePoint(decode(text, pos)), out);
    return out;
}

bool likeMatch(std::string_view pattern, std::string_view text, char32_t escape) {
    // Pattern items: literal code point, '_' (any one) or '%' (any run), after escapes are
    // resolved.
    struct Item {
        char32_t c;
        int kind;
    };  // kind 0 literal, 1 one, 2 run
    std::vector<Item> items;
    std::u32string p = foldedCodePoints(pattern);
    for (size_t i = 0; i < p.size(); ++i) {
        if (escape != 0 && p[i] == escape && i + 1 < p.size()) {
            items.push_back({p[++i], 0});
            continue;
        }
        if (p[i] == U'%')
            items.push_back({0, 2});
        else if (p[i] == U'_')
            items.push_back({0, 1});
        else
            items.push_back({p[i], 0});
    }
    std::u32string t = foldedCodePoints(text);
    // Greedy matching with one backtrack point per '%' run (linear in practice).
    size_t ti = 0, pi = 0, starP = std::u32string::npos, starT = 0;
    while (ti < t.size()) {
        if (pi < items.size() && items[pi].kind == 2) {
            starP = pi++;
            starT = ti;
            continue;
        }
        if (pi < items.size() && (items[pi].kind == 1 || items[pi].c == t[ti])) {
            ++pi;
            ++ti;
            continue;
        }
        if (starP == std::u32string::npos) return false;
        pi = starP + 1;
        ti = ++starT;
    }
    while (pi < items.size() && items[pi].kind == 2) ++pi;
    return pi == items.size();
}

}  // namespace velmora::host
