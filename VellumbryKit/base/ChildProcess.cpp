#include "base/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace vellumbry {

namespace {

std::system_error systemError(int code, const char* what)
{
    return std::system_error(code, std::generic_category(), what);
}

void closeFD(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSignal(int pidfd, int number)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0));
}

// Owns the file actions and attributes of one spawn.
struct SpawnSetup {
    posix_spawn_file_actions_t actions {};
    posix_spawnattr_t attributes {};
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

struct ChildProcess::State {
    pid_t pid = -1;
    int pidfd = -1;
    int wake = -1;  // an eventfd that tells the reader to stop
    int output = -1;  // read by the reader thread only
    int errors = -1;  // read by the reader thread only
    bool outputEnded = false;  // reader thread only
    bool errorsEnded = false;  // reader thread only
    std::mutex inputMutex;  // guards input and serialises writes to it
    int input = -1;
    Handlers handlers;
    // Held while a handler runs, so that once ignoreOutput() or ignoreErrors() returns no
    // handler of that kind is running or will run; recursive for a handler that calls them.
    std::recursive_mutex handlerMutex;
    bool ignoreOutput = false;  // guarded by handlerMutex
    bool ignoreErrors = false;  // guarded by handlerMutex
    bool ownerGone = false;  // guarded by handlerMutex; no handler runs once it is set

    ~State()
    {
        if (pidfd >= 0) {
            siginfo_t info {};
            ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED);
        }
        closeFD(pidfd), closeFD(wake), closeFD(output), closeFD(errors), closeFD(input);
    }
    void signal(int number) const
    {
        if (pid <= 0)
            return;
        pidfdSignal(pidfd, number);
        ::kill(-pid, number);
    }
    void drain(bool fromErrors);
    void run();
};

ChildProcess::ChildProcess(const Launch& launch, Handlers handlers)
    : state_(std::make_shared<State>())
{
    state_->handlers = std::move(handlers);
    // A write to a program that has gone must fail with EPIPE rather than end the app.
    ::signal(SIGPIPE, SIG_IGN);

    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        throw systemError(errno, "pipe");
    state_->input = in[1];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(in[0]);
        throw systemError(code, "pipe");
    }
    state_->output = out[0];
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(in[0]), ::close(out[1]);
        throw systemError(code, "pipe");
    }
    state_->errors = err[0];

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err[1], 2);
    if (launch.directory)
        posix_spawn_file_actions_addchdir_np(&setup.actions, launch.directory->c_str());
    // Its own process group, so the whole tree it starts can be ended together; default
    // signal dispositions and an empty mask, whatever this process has set.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words;
    words.push_back(launch.executable);
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries;
    for (const auto& [name, value] : launch.environment)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned
        = ::posix_spawn(&pid, launch.executable.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    ::close(in[0]), ::close(out[1]), ::close(err[1]);
    if (spawned != 0)
        throw systemError(spawned, "posix_spawn");
    state_->pidfd = pidfdOpen(pid);
    if (state_->pidfd < 0) {
        const int code = errno;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw systemError(code, "pidfd_open");
    }
    state_->pid = pid;
    pid_ = pid;
    state_->wake = ::eventfd(0, EFD_CLOEXEC);
    if (state_->wake < 0) {
        const int code = errno;
        state_->signal(SIGKILL);
        throw systemError(code, "eventfd");
    }
    std::thread([state = state_] { state->run(); }).detach();
}

ChildProcess::~ChildProcess()
{
    // The handlers belong to the owner going away now: once this returns none runs any more
    // (one running on the reader thread is waited for, unless it is the caller).
    {
        const std::lock_guard lock(state_->handlerMutex);
        state_->ownerGone = true;
    }
    // The program stays a zombie until the state reaps it, so its pid (the group's id) cannot
    // be reused while the group is signalled.
    state_->signal(SIGKILL);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(state_->wake, &one, sizeof one);
}

bool ChildProcess::isRunning() const
{
    return !waitForExit(std::chrono::milliseconds(0));
}

bool ChildProcess::waitForExit(std::chrono::milliseconds limit) const
{
    pollfd entry {state_->pidfd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void ChildProcess::write(std::string_view bytes)
{
    const std::lock_guard lock(state_->inputMutex);
    if (state_->input < 0)
        throw systemError(EPIPE, "write");
    while (!bytes.empty()) {
        const ssize_t written = ::write(state_->input, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(errno, "write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ChildProcess::closeInput()
{
    const std::lock_guard lock(state_->inputMutex);
    closeFD(state_->input);
}

void ChildProcess::signal(int number)
{
    state_->signal(number);
}

void ChildProcess::ignoreOutput()
{
    const std::lock_guard lock(state_->handlerMutex);
    state_->ignoreOutput = true;
}

void ChildProcess::ignoreErrors()
{
    const std::lock_guard lock(state_->handlerMutex);
    state_->ignoreErrors = true;
}

void ChildProcess::State::drain(bool fromErrors)
{
    char chunk[65536];
    const ssize_t count = ::read(fromErrors ? errors : output, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        (fromErrors ? errorsEnded : outputEnded) = true;
        return;
    }
    const std::string_view bytes(chunk, static_cast<std::size_t>(count));
    const std::lock_guard lock(handlerMutex);
    if (ownerGone)
        return;
    if (fromErrors && !ignoreErrors && handlers.errors)
        handlers.errors(bytes);
    if (!fromErrors && !ignoreOutput && handlers.output)
        handlers.output(bytes);
}

void ChildProcess::State::run()
{
    bool exited = false;
    for (;;) {
        pollfd entries[4] = {
            {wake, POLLIN, 0},
            {outputEnded ? -1 : output, POLLIN, 0},
            {errorsEnded ? -1 : errors, POLLIN, 0},
            {exited ? -1 : pidfd, POLLIN, 0},
        };
        if (::poll(entries, 4, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[0].revents)
            return;
        if (entries[1].revents)
            drain(false);
        if (entries[2].revents)
            drain(true);
        if (exited || !entries[3].revents)
            continue;
        // Whatever the program wrote before it ended is handed over before its end.
        for (const bool fromErrors : {false, true}) {
            for (;;) {
                const bool ended = fromErrors ? errorsEnded : outputEnded;
                pollfd pipe {ended ? -1 : (fromErrors ? errors : output), POLLIN, 0};
                if (ended || ::poll(&pipe, 1, 0) <= 0 || !pipe.revents)
                    break;
                drain(fromErrors);
            }
        }
        exited = true;
        siginfo_t info {};
        ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | WNOWAIT);
        Termination termination;
        termination.signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
        termination.code = info.si_status;
        const std::lock_guard lock(handlerMutex);
        if (!ownerGone && handlers.exit)
            handlers.exit(termination);
    }
}

}  // namespace vellumbry
