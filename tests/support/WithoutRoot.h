#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vellumbry::testing {

// Answers `check` as an ordinary user would meet file permissions. Run as root (as CI runs),
// `check` runs in a child process that has become the user "nobody" (uid and gid 65534), so the
// files it touches must be reachable for others; otherwise it simply runs here. The child ends
// with _exit, so nothing of this process's shutdown runs twice.
inline bool holdsWithoutRoot(const std::function<bool()>& check)
{
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vellumbry::testing
