#pragma once
// The shape of a translated statement: the engine's SQL with the content of every '...' string
// literal replaced by "?", so that two statements that differ only in their values have the same
// skeleton. Also says whether the text outside literals could open a comment or a second
// statement ("--", "/*", ";").

#include <string>
#include <string_view>
#include <vector>

namespace velmora::fuzz {

struct SqlSkeleton {
    std::string shape;                  // the statement with literals as '?'
    std::vector<std::string> literals;  // the literals' contents, quotes undoubled, in order
    bool unterminated = false;          // a literal or quoted name runs to the end
    bool opensComment = false;          // "--" or "/*" outside literals
    bool hasSemicolon = false;          // ";" outside literals

    static SqlSkeleton of(std::string_view sql);
};

// 'text' with every apostrophe doubled, as the dialect writes a text literal.
std::string quoted(std::string_view text);

}  // namespace velmora::fuzz
