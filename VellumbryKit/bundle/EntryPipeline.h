#pragma once

#include "base/FileDescriptor.h"
#include "bundle/FolderContents.h"
#include "bundle/ZipWriter.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <variant>
#include <vector>

namespace vellumbry {

// Reads, checksums and compresses a folder's files on a few worker threads, ahead of the one
// thread that writes the archive, and hands the entries over strictly in the given order. The
// archive is the same as one written file by file; only the compression runs side by side.
// Memory stays bounded: workers run at most a few files and `byteBudget` bytes ahead.
class EntryPipeline {
public:
    static constexpr std::uint64_t defaultByteBudget = 64u << 20;
    static constexpr std::uint64_t defaultStreamFrom = 64u << 20;

    // Files of `streamFrom` bytes and more are not read whole but in pieces while the writer
    // writes them (ZipWriter::prepareStreamed), so a big file never sits in memory.
    // Once `cancel` is asked for, the workers claim no further file and next() throws
    // MCPBPackCancelled, as does the reading of a streamed entry's next piece.
    EntryPipeline(std::filesystem::path folder, std::vector<MCPBFile> files, unsigned threads,
        std::uint64_t byteBudget = defaultByteBudget, std::uint64_t streamFrom = defaultStreamFrom,
        std::stop_token cancel = {});
    // Stops the workers and waits for them; entries not taken are dropped.
    ~EntryPipeline();
    EntryPipeline(const EntryPipeline&) = delete;
    EntryPipeline& operator=(const EntryPipeline&) = delete;

    std::size_t size() const { return files_.size(); }
    // The next entry in order, waiting until it is ready. Rethrows the failure to read or
    // prepare that file (MCPBPackError, ZipWriter::ZipError); throws MCPBPackCancelled once the
    // stop is asked for, without waiting for the file. Called by the writing thread only.
    ZipWriter::Entry next();

    // Worker threads for this machine: up to four, so packing leaves cores to the rest.
    static unsigned defaultThreads();

private:
    using Slot = std::variant<std::monostate, ZipWriter::Entry, std::exception_ptr>;

    void work();
    void stop();
    bool mayClaim() const;
    std::uint64_t bytesHeld(std::size_t index) const;
    ZipWriter::Entry prepare(std::size_t index) const;

    const std::filesystem::path folder_;
    const FileDescriptor root_;  // the folder, open once for all its files; read-only, shared by the workers
    const int rootError_;  // why the folder could not be opened, reported for each file
    const std::vector<MCPBFile> files_;
    const std::size_t window_;
    const std::uint64_t byteBudget_;
    const std::uint64_t streamFrom_;

    // Guards everything below it. Workers wait on `changed_` for room to claim a file; the
    // writing thread waits on it for the next entry.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;  // one per file; filled by the worker that claimed it
    std::size_t claimed_ = 0;  // files handed to workers, in order
    std::size_t taken_ = 0;  // entries handed to the writer, in order
    std::uint64_t bytesInFlight_ = 0;  // sizes of files claimed but not yet taken
    bool stopping_ = false;

    std::vector<std::thread> workers_;  // each runs work() until every file is claimed or stopping_

    // Asked for on another thread: whoever waits on `changed_` wakes to see it. Runs its
    // wake-up under `mutex_`, so that no wait misses it; declared last, so that it is gone
    // before what it touches.
    const std::stop_token stop_;
    struct Wake {
        EntryPipeline* pipeline;
        void operator()() const;
    };
    std::optional<std::stop_callback<Wake>> wake_;
};

}  // namespace vellumbry
