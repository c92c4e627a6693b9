#pragma once
// The threads of the test program, for tests that check that no thread outlives its work.

#include <cstddef>

namespace velmora::testing {

// The threads the process runs now (its entries in /proc/self/task). A thread is started and
// joined first, so that a thread a runtime starts with the process's first thread of its own
// (ThreadSanitizer's background thread) is there in every count, and a count taken before the
// code under test ran its first thread compares with one taken after; and the count is read
// until it holds, so that threads just joined are gone from it.
std::size_t threadCount();

}  // namespace velmora::testing
