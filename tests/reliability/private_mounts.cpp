/*
 * Makes mounts only while a process-wide flag is set, so the flag must be set before the first one
 * is requested. A refused or failed mount call leaves its reason in error and m_where empty. The
 * destructor unmounts only when m_where is filled.
 */
#include "private_mounts.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace velmora::reliability {
namespace {
bool g_privateMounts = false;
}

bool privateMounts() { return g_privateMounts; }
void setPrivateMounts(bool available) { g_privateMounts = available; }

Mount Mount::smallFileSystem(const std::filesystem::path& where, size_t bytes) {
    Mount m;
    std::filesystem::create_directories(where);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (!g_privateMounts) {
        m.error = "no mount namespace of our own";
    } else if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
               0) {
        m.error = std::strerror(errno);
    } else {
        m.m_where = where;
    }
    return m;
}

// Linux ignores MS_RDONLY on the call that creates a bind mount, so a second call remounts it
// read-only. If that fails, the bind is detached here, because the empty m_where would keep the
// destructor from doing it.
Mount Mount::readOnly(const std::filesystem::path& where) {
    Mount m;
    if (!g_privateMounts) {
        m.error = "no mount namespace of our own";
    } else if (::mount(where.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        m.error = std::strerror(errno);
    } else if (::mount(nullptr, where.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                       nullptr) != 0) {
        m.error = std::strerror(errno);
        ::umount2(where.c_str(), MNT_DETACH);
    } else {
        m.m_where = where;
    }
    return m;
}

Mount::~Mount() {
    if (!m_where.empty()) ::umount2(m_where.c_str(), MNT_DETACH);
}

}  // namespace velmora::reliability
