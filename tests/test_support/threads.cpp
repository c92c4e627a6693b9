#include "test_support/threads.h"

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace velmora::testing {

std::size_t threadCount() {
    std::thread([] {}).join();
    namespace fs = std::filesystem;
    auto listed = [] {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
    };
    // A thread just joined can still be listed for a moment: the join returns when the thread has
    // left its code, its entry goes when the kernel has released it. So the count is the one that
    // has held for 20 ms (read for 2 s at most).
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    std::size_t seen = listed();
    auto since = Clock::now();
    while (Clock::now() - since < std::chrono::milliseconds(20) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (const std::size_t now = listed(); now != seen) {
            seen = now;
            since = Clock::now();
        }
    }
    return seen;
}

}  // namespace velmora::testing
