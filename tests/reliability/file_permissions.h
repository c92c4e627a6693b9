#pragma once
// Makes the file permissions bind the test process (its calling thread) as they bind an ordinary
// user, also when the tests run as root: the capabilities that override them (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH, CAP_FOWNER) leave the effective set for the lifetime of the object.

namespace velmora::reliability {

class PermissionsBind {
public:
    PermissionsBind();
    ~PermissionsBind();
    PermissionsBind(const PermissionsBind&) = delete;
    PermissionsBind& operator=(const PermissionsBind&) = delete;
    bool active() const { return m_active; }

private:
    bool m_active = false;
    bool m_changed = false;
    unsigned m_saved[2] = {0, 0};
};

}  // namespace velmora::reliability
