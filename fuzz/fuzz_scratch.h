#pragma once
// What the file-writing fuzz targets share: stopping with a message (the fuzzer keeps the
// input), a scratch folder (in memory under /dev/shm where there is one) and reading a file
// back whole.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A fresh folder named `prefix`-XXXXXX under /dev/shm (else the temporary directory).
inline std::filesystem::path scratchFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) fail("no temporary folder");
    return pattern;
}

inline std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace velmora::fuzz
