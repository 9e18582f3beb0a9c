/*
 * Runs httpbin as a child process for tests and reports whether it came up. The constructor tries
 * start() up to three times, and each try picks a port, spawns python with a cleaned environment
 * and then polls until a request is answered, the child ends or the time runs out. pid_ carries
 * the state between the methods: it is positive only while there is a child that hasn't been
 * reaped, and stop() relies on that before it signals the process group. failure_ keeps the reason
 * of the last try and is empty on success.
 */
#include "support/HTTPBinServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

extern char** environ;

namespace vellumbry::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* python = "/usr/bin/python3";

// A port nobody listens on right now; the server may still lose it to someone else before it
// binds, which start() notices and retries.
std::uint16_t freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    // The port stays 0, so bind() lets the kernel choose one and getsockname() reads it back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(probe);
    // 0 is never a port the kernel hands out here, so it stands for failure, and start() checks
    // for it.
    return bound ? ntohs(address.sin_port) : 0;
}

// Whether an httpbin answers on the port: /status/204 comes back as a 204.
bool answers(std::uint16_t port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string reply;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // An HTTP/1.0 request without keep-alive has the server close the connection after its
        // reply, which is what ends the recv() loop below.
        const std::string ask = "GET /status/204 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(socket, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
            char buffer[512];
            for (ssize_t got; (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(socket);
    // Both versions count, since a server may answer a 1.0 request with a 1.1 status line.
    return reply.starts_with("HTTP/1.1 204") || reply.starts_with("HTTP/1.0 204");
}

// Our environment without the variables that would point Debian's python at another
// installation's modules.
std::vector<std::string> pythonEnvironment()
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("PYTHON"))
            result.emplace_back(text);
    }
    // Added after the loop, whose filter would drop it for its PYTHON prefix.
    result.emplace_back("PYTHONDONTWRITEBYTECODE=1");
    return result;
}

// The null-terminated array that posix_spawn() takes for argv and envp. It points into the strings
// of texts, so texts must outlive it and stay unchanged while it is in use.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

HTTPBinServer::HTTPBinServer()
{
    // Returning here leaves pid_ at -1, so running() is false and the destructor has nothing to
    // stop.
    if (::access(python, X_OK) != 0) {
        failure_ = std::string(python) + " is missing; httpbin needs Debian's own python3";
        return;
    }
    // A lost port race ends the server at once; another port usually does.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A try that timed out is repeated as well, so the constructor can block for over 90
        // seconds before it gives up.
        failure_ = start();
        if (failure_.empty())
            return;
    }
}

HTTPBinServer::~HTTPBinServer()
{
    stop();
}

std::string HTTPBinServer::url(std::string_view path) const
{
    // The path is appended as it is, so it has to bring its own leading slash.
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string HTTPBinServer::start()
{
    port_ = freePort();
    if (port_ == 0)
        return "no free port on 127.0.0.1";
    const auto log = logs_ / "httpbin.log";
    std::vector<std::string> arguments { python, "-m", "httpbin.core", "--host", "127.0.0.1", "--port",
        std::to_string(port_) };
    auto environment = pythonEnvironment();
    auto argv = pointers(arguments);
    auto envp = pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A file, not a pipe: the server logs every request and nobody drains a pipe while tests run.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the opening of descriptor 1: stderr then shares the log, where python writes its
    // tracebacks.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so stopping it ends anything it started too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // 0 makes the child the leader of a new group whose id is its own pid, which is why stop() can
    // signal -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    // A blocked signal mask and ignored signals survive exec. Both are reset so that the SIGTERM
    // from stop() works whatever the test process has set for itself.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, python, &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn() returns the error number itself, so errno isn't consulted.
    if (spawned != 0)
        return std::string("cannot start ") + python + ": " + std::strerror(spawned);
    pid_ = pid;

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Looked at before the port is asked, so that a child that has already ended is reported
        // with its output. waitpid() gives 0 while the child still runs.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is reaped and its pid may be reused, so stop() must not signal it any
            // more.
            pid_ = -1;
            std::ifstream in(log);
            const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Only the last 2000 bytes are kept, where the final error stands: of 5000 bytes,
            // those from 3000 on.
            return "httpbin (" + std::string(python) + " -m httpbin.core, Debian package python3-httpbin) ended at once: "
                + output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
        }
        if (answers(port_))
            return {};
        std::this_thread::sleep_for(100ms);
    }
    stop();
    return "httpbin did not answer on 127.0.0.1:" + std::to_string(port_) + " within 30 seconds";
}

void HTTPBinServer::stop()
{
    // Negated below, -1 would address process 1 and 0 our own process group.
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    int status = 0;
    // 50 waits of 100 ms give the server about five seconds to end by itself before SIGKILL.
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    ::kill(-pid_, SIGKILL);
    // SIGKILL can't be ignored, so this wait is short; it is repeated only when a signal
    // interrupts it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
    pid_ = -1;
}

}  // namespace vellumbry::testing
