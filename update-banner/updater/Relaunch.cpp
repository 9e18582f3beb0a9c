#include "Relaunch.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vellumbry::app {

bool relaunchAfterExit(const std::string& program, const std::vector<std::string>& arguments, std::string& error)
{
    // Made before the fork: the child may only call what is safe after forking a threaded process.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int ends[2];
    // Close-on-exec: no program this process starts later holds the write end open.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        error = std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (child == 0) {
        ::close(ends[1]);
        ::setsid();
        char byte = 0;
        for (;;) {
            const ssize_t got = ::read(ends[0], &byte, 1);
            if (got == 0 || (got < 0 && errno != EINTR))
                break;
        }
        // Nothing of this process's but the standard streams goes on to the new program.
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(ends[0]);
    // The write end stays open, unused, until this process ends.
    return true;
}

} // namespace vellumbry::app
