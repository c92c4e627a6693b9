#pragma once
// A temporary folder for one test (or one test program), created 0700 under the system's
// temporary directory and removed with everything in it when the object goes, also folders in
// it that a test made unreadable or unwritable. The one temporary-folder class of the tests.

#include <filesystem>
#include <string>

namespace velmora::testing {

class TempDir {
public:
    // `prefix` starts the folder's name (prefix-XXXXXX); throws std::runtime_error when no folder
    // can be made.
    explicit TempDir(const std::string& prefix = "velmora-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The whole content of file ("" when it cannot be read).
std::string fileContent(const std::filesystem::path& file);

}  // namespace velmora::testing
