#include "test_support/threads.h"

#include <filesystem>
#include <iterator>
#include <thread>

namespace velmora::testing {

std::size_t threadCount() {
    std::thread([] {}).join();
    namespace fs = std::filesystem;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

}  // namespace velmora::testing
