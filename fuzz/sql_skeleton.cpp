/*
 * Scans the statement once, left to right, sorting each character into literal, quoted name or
 * plain text, so the flags for semicolons and comment openers are raised by plain text alone.
 */
#include "sql_skeleton.h"

namespace velmora::fuzz {

SqlSkeleton SqlSkeleton::of(std::string_view sql) {
    SqlSkeleton s;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'') {
            std::string literal;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= sql.size()) {
                    s.unterminated = true;
                    break;
                }
                if (sql[j] == '\'') {
                    // A doubled apostrophe belongs to the literal: 'a''b' yields a'b, and only a
                    // lone one closes it.
                    if (j + 1 < sql.size() && sql[j + 1] == '\'') {
                        literal += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                literal += sql[j];
            }
            s.literals.push_back(std::move(literal));
            s.shape += "'?'";
            // j rests on the closing apostrophe, or at the end of the text if none came; the
            // loop's ++i then moves past it.
            i = j;
            continue;
        }
        if (c == '"') {
            const size_t end = sql.find('"', i + 1);
            if (end == std::string_view::npos) {
                s.unterminated = true;
                s.shape += sql.substr(i);
                break;
            }
            s.shape += sql.substr(i, end - i + 1);
            i = end;
            continue;
        }
        if (c == ';') s.hasSemicolon = true;
        if ((c == '-' || c == '/') && i + 1 < sql.size() && sql[i + 1] == (c == '-' ? '-' : '*'))
            s.opensComment = true;
        s.shape += c;
    }
    return s;
}

std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

}  // namespace velmora::fuzz
