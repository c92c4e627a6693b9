// The tests' main. As root it first moves the process into a mount namespace of its own, so
// that the small file systems and read-only bind mounts the fault tests make are seen by this
// process only and vanish with it, even when a test dies.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "private_mounts.h"

int main(int argc, char** argv) {
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        velmora::reliability::setPrivateMounts(true);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
