#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace vellumbry {

// A program started directly (posix_spawn, never a shell) with pipes on its standard input,
// output and error, in a process group of its own, watched and signalled through a pidfd.
// The whole group ends, at the latest, when this object is destroyed.
//
// Threads: one reader thread per process reads both output pipes and the pidfd and calls the
// handlers, one at a time, in arrival order; output read before the end comes before onExit.
class ChildProcess {
public:
    struct Launch {
        std::string executable;  // an absolute or relative path, not searched
        std::vector<std::string> arguments;  // without the program itself
        std::map<std::string, std::string> environment;  // the whole environment, nothing inherited
        std::optional<std::string> directory;
    };
    struct Termination {
        bool signalled = false;  // ended by an uncaught signal
        int code = 0;  // the exit status, or the signal number
    };
    struct Handlers {
        std::function<void(std::string_view)> output;
        std::function<void(std::string_view)> errors;
        std::function<void(Termination)> exit;
    };

    // Starts the program; throws std::system_error (the launch failure) when it cannot.
    ChildProcess(const Launch& launch, Handlers handlers);
    // Kills whatever is left of the group, reaps the program and stops the reader.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool isRunning() const;
    // Blocks until the program has ended or the time has passed; true when it has ended.
    bool waitForExit(std::chrono::milliseconds limit) const;

    // Writes all bytes to the program's standard input; throws std::system_error (EPIPE once the
    // program has gone). Safe from several threads: each call is one uninterrupted write.
    void write(std::string_view bytes);
    void closeInput();
    // Signals the program and everything left in its group.
    void signal(int number);
    // From now on output (or errors) read is dropped rather than handed to its handler.
    void ignoreOutput();
    void ignoreErrors();

private:
    struct State;
    // Shared with the reader thread, which may outlive this object by a moment when the last
    // owner lets go of it from inside a handler.
    std::shared_ptr<State> state_;
    pid_t pid_ = -1;
};

}  // namespace vellumbry
