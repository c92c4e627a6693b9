#pragma once
// A xorshift generator: the same numbers in every process, for the self-checks that compare the
// host's arithmetic with the engine's on values made up for them.

#include <cstdint>

namespace velmora::host {

class Xorshift {
public:
    explicit Xorshift(uint64_t seed) : m_state(seed) {}
    uint64_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }

private:
    uint64_t m_state;
};

}  // namespace velmora::host
