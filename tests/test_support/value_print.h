#pragma once
// How GoogleTest shows a Value in a failing comparison: its kind as a number and its text,
// instead of its bytes.
#include <ostream>

#include "session/value.h"

namespace velmora {
inline void PrintTo(const Value& v, std::ostream* os) {
    *os << static_cast<int>(v.kind()) << ":" << v.toText();
}
}  // namespace velmora
