#pragma once

#include <cerrno>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace vellumbry::testing {

// In a child process: gives up root for the user "nobody" (uid and gid 65534).
inline bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// Waits for the child: whether it ended by itself with status 0. A wait a signal broke off is
// taken up again; any other failure (no such child) is an answer of no.
inline bool endedWell(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
        if (!becomeNobody())
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    return endedWell(child);
}

// Runs this test program again as the user "nobody", filtered to one test (its full name), and
// tells whether that test passed there: for a test of file permissions that needs the whole
// program (an app model, its threads) rather than a forked copy of this process. Call it as root
// only; the test then finds itself not root and runs its body.
inline bool passesAsNobody(const std::string& test)
{
    const std::string filter = "--gtest_filter=" + test;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return endedWell(child);
}

}  // namespace vellumbry::testing
