/*
 * Passes history snapshots to a worker thread through a single slot, and lets a caller write at
 * once on its own thread. Both ways take a number under queueLock_ and meet in write, where
 * fileLock_ and the number decide whether the file is replaced.
 */
#include "HistoryWriter.h"

namespace vellumbry::app {

// worker_ is the last member declared, so the locks and the slot exist before run starts using
// them.
HistoryWriter::HistoryWriter(std::filesystem::path file, Failure onFailure)
    : file_(std::move(file)), onFailure_(std::move(onFailure)), worker_([this] { run(); })
{
}

HistoryWriter::~HistoryWriter()
{
    {
        const std::lock_guard guard(queueLock_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void HistoryWriter::writeLater(History snapshot)
{
    {
        const std::lock_guard guard(queueLock_);
        queued_ = std::move(snapshot);
        queuedNumber_ = nextNumber_++;
    }
    wake_.notify_all();
}

void HistoryWriter::writeNow(const History& snapshot)
{
    std::uint64_t number = 0;
    {
        const std::lock_guard guard(queueLock_);
        number = nextNumber_++;
        queued_.reset();
    }
    write(snapshot, number);
}

void HistoryWriter::run()
{
    for (;;) {
        std::optional<History> snapshot;
        std::uint64_t number = 0;
        {
            std::unique_lock guard(queueLock_);
            wake_.wait(guard, [this] { return queued_ || stopping_; });
            // A stop alone ends the loop; a snapshot still queued is written first.
            if (!queued_)
                return;
            snapshot = std::exchange(queued_, std::nullopt);
            number = queuedNumber_;
        }
        // queueLock_ is released by now, so writeLater never waits for the disk.
        write(*snapshot, number);
    }
}

void HistoryWriter::write(const History& snapshot, std::uint64_t number)
{
    const std::lock_guard guard(fileLock_);
    // If the worker took number 3 and writeNow saved number 4 first, 3 is dropped here.
    if (number < writtenNumber_)
        return;
    try {
        snapshot.save(file_);
        // Reached only when save did not throw, so a failed write does not count as the file's
        // content.
        writtenNumber_ = number;
    } catch (const std::exception& error) {
        if (onFailure_)
            onFailure_(error.what());
    }
}

}  // namespace vellumbry::app
