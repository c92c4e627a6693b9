#pragma once
// The host tests' temporary folder and small file helpers.

#include <filesystem>
#include <fstream>
#include <string>

#include "test_support/temp_dir.h"

namespace velmora::host::testing {

using velmora::testing::TempDir;

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace velmora::host::testing
