#pragma once
// Mounts for the fault tests, made in the test process's own mount namespace (see the tests'
// main): a small tmpfs that fills up, and a read-only view of a folder. Unmounted with the
// object. Without a namespace of its own (not root) none can be made.

#include <cstddef>
#include <filesystem>
#include <string>

namespace velmora::reliability {

bool privateMounts();
void setPrivateMounts(bool available);

class Mount {
public:
    // A tmpfs of `bytes` at `where` (created when missing).
    static Mount smallFileSystem(const std::filesystem::path& where, size_t bytes);
    // `where` itself, bound read-only onto itself.
    static Mount readOnly(const std::filesystem::path& where);

    Mount(Mount&& other) noexcept : m_where(std::move(other.m_where)) { other.m_where.clear(); }
    Mount& operator=(Mount&&) = delete;
    ~Mount();
    bool mounted() const { return !m_where.empty(); }
    std::string error;  // why the mount failed

private:
    Mount() = default;
    std::filesystem::path m_where;
};

}  // namespace velmora::reliability
