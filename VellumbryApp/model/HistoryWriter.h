#pragma once

#include "pipeline/History.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vellumbry::app {

// Writes the history file off the main thread, one write at a time. Every snapshot gets a
// number; the file only ever moves forward, so a late background write never replaces what the
// quit-time write put there.
class HistoryWriter {
public:
    // Called on the writing thread with the error's sentence.
    using Failure = std::function<void(const std::string&)>;

    HistoryWriter(std::filesystem::path file, Failure onFailure);
    // Writes what is still queued, then ends the thread.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // Queues the snapshot for the writing thread; a newer one replaces one still queued.
    void writeLater(History snapshot);
    // Writes on the caller's thread, after any write under way; drops an older queued snapshot.
    void writeNow(const History& snapshot);

private:
    void run();
    void write(const History& snapshot, std::uint64_t number);

    const std::filesystem::path file_;
    const Failure onFailure_;

    // Guards queued_, queuedNumber_, nextNumber_ and stopping_.
    std::mutex queueLock_;
    std::condition_variable wake_;
    std::optional<History> queued_;
    std::uint64_t queuedNumber_ = 0;
    std::uint64_t nextNumber_ = 1;
    bool stopping_ = false;

    // Held for each write of the file, and guards writtenNumber_: writes never overlap, and one
    // with an older number than the file's is skipped.
    std::mutex fileLock_;
    std::uint64_t writtenNumber_ = 0;

    // The writing thread: takes queued snapshots until stopped.
    std::thread worker_;
};

}  // namespace vellumbry::app
