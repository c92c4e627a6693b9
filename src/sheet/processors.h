#pragma once
// How many processors the calling thread may run on (its affinity, so `taskset` counts), at least
// 1: the number of parts that large passes over a sheet are split into.

#include <sched.h>

#include <algorithm>
#include <cstddef>

namespace velmora::sheet {

inline size_t usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace velmora::sheet
