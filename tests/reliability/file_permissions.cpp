/*
 * Takes three capabilities out of the calling thread's effective set with raw capget and capset
 * calls in the constructor and puts the saved set back in the destructor, so an object must be
 * destroyed on the thread that made it.
 */
#include "file_permissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::reliability {
namespace {

constexpr unsigned kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool getCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

PermissionsBind::PermissionsBind() {
    if (::geteuid() != 0) {
        m_active = true;  // an ordinary user is bound by them anyway
        return;
    }
    __user_cap_data_struct data[2] = {};
    if (!getCaps(data)) return;
    m_saved[0] = data[0].effective;
    m_saved[1] = data[1].effective;
    // Just the effective set shrinks; the permitted set keeps the bits, and that is what lets the
    // destructor raise them again.
    data[0].effective &= ~kOverrides;
    if (!setCaps(data)) return;
    m_changed = true;
    m_active = true;
}

PermissionsBind::~PermissionsBind() {
    if (!m_changed) return;
    __user_cap_data_struct data[2] = {};
    if (!getCaps(data)) return;
    data[0].effective = m_saved[0];
    data[1].effective = m_saved[1];
    setCaps(data);
}

}  // namespace velmora::reliability
