#pragma once
// The host application object (object 111): the host's own version.

#include "session/host_api.h"

namespace velmora::host {

class HostApp : public hostapi::App {
public:
    HostApp(int32_t major, int32_t minor, int32_t revision)
        : m_major(major), m_minor(minor), m_revision(revision) {}
    int32_t Major() override { return m_major; }
    int32_t Minor() override { return m_minor; }
    int32_t Revision() override { return m_revision; }

private:
    int32_t m_major;
    int32_t m_minor;
    int32_t m_revision;
};

}  // namespace velmora::host
