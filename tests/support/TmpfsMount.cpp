#include "support/TmpfsMount.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace vellumbry::testing {

TmpfsMount::TmpfsMount()
{
    if (::geteuid() != 0) {
        skipReason_ = "mounting a tmpfs needs root, as CI runs the tests";
        return;
    }
    if (::mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m,mode=0755") != 0) {
        skipReason_ = std::string("this system refused to mount a tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

TmpfsMount::~TmpfsMount()
{
    // Detached, so that a file a test left open never keeps the folder mounted.
    if (mounted_)
        ::umount2(path().c_str(), MNT_DETACH);
}

} // namespace vellumbry::testing
