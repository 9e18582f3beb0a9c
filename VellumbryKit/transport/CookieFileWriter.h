#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vellumbry {

// Keeps a client's cookie file (CookieFile) up to date without ever making the thread that drives
// the transfers wait for the disk: that thread hands over the cookies it holds, and the writer's
// own thread writes them, readable by the user alone, atomically and with fsync. While cookies
// keep coming it writes at most once a second, always the newest ones, and only when the text
// changed; a removal (Clear Cookies) replaces whatever was not written yet.
//
// Thread: the writer's own, from construction to destruction, does every write and removal of
// the file and calls `failed`. Any thread may hand work over; keptLines reads on the caller's.
class CookieFileWriter {
public:
    // Why the file could not be written or removed; called on the writer's thread.
    using Failure = std::function<void(const std::string&)>;

    CookieFileWriter(std::filesystem::path file, Failure failed);
    // Writes what waits, at once, then ends the thread.
    ~CookieFileWriter();
    CookieFileWriter(const CookieFileWriter&) = delete;
    CookieFileWriter& operator=(const CookieFileWriter&) = delete;

    // The cookie lines of the file still worth keeping at `now` (seconds since 1970); none when
    // there is no file or it can't be read.
    std::vector<std::string> keptLines(std::int64_t now) const;
    // The cookies libcurl lists now: the file is to hold those that outlive the session.
    void keep(std::vector<std::string> listed);
    // The file is to go.
    void forget();
    // Does what waits at once and returns when it is done.
    void flush();

private:
    struct Work {
        std::optional<std::vector<std::string>> listed; // none: remove the file
    };

    void run();
    void write(const std::vector<std::string>& listed);
    void remove();

    const std::filesystem::path file_;
    const Failure failed_;

    // Guards pending_, doing_, hurrying_ and stopping_; never held while the file is written.
    std::mutex mutex_;
    std::condition_variable changed_; // one of them changed
    std::optional<Work> pending_;
    bool doing_ = false; // the writer's thread carries out work it took
    int hurrying_ = 0; // flush() calls waiting: no second is waited out for them
    bool stopping_ = false;

    // The writer's thread alone: when the file was last written, and the text written then.
    std::chrono::steady_clock::time_point lastWrite_;
    std::optional<std::string> written_;

    // Runs run() from construction until destruction.
    std::thread thread_;
};

} // namespace vellumbry
