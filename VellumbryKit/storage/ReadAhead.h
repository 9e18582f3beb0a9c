#pragma once

#include "base/JobThreads.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vellumbry::CollectionFiles {

// The reads of one directory's request files, handed to the walk's threads a few ahead of the
// walk, which takes their results in order. Each file is read and parsed once: by a thread, or by
// the walk itself where the threads declined it (their queue was full, with the reads of a
// directory above this one): the mark of what is handed over then moves past it.
//
// Made and used on the walk's thread. `Threads` is JobThreads, or a stand-in with its `start`
// and `finish`.
template <class Result, class Threads = JobThreads> class ReadAhead {
public:
    using Read = std::function<Result()>;

    // One read per entry of the directory; none for an entry the walk takes up itself (a folder).
    // Each read must own what it touches or outlive its job: a thread may run it after the walk
    // went on.
    ReadAhead(Threads& threads, std::vector<Read> reads)
        : threads_(threads)
        , reads_(std::move(reads))
        , handedOver_(reads_.size())
    {
    }

    // Hands over the reads past the mark until the threads decline one.
    void handOver()
    {
        for (; mark_ < reads_.size(); ++mark_) {
            if (!reads_[mark_])
                continue;
            auto result = std::make_shared<Result>();
            auto job = threads_.start([result, read = reads_[mark_]] { *result = read(); });
            if (!job)
                return;
            handedOver_[mark_] = { std::move(job), std::move(result) };
        }
    }

    // What the read of entry `index` gave: its job's, or read here when no thread was given it.
    // Entries are taken in order, each once.
    Result take(std::size_t index)
    {
        HandedOver& handed = handedOver_[index];
        if (handed.job) {
            threads_.finish(*handed.job);
            return std::move(*handed.result);
        }
        // Read here: never handed over later.
        mark_ = std::max(mark_, index + 1);
        return reads_[index]();
    }

private:
    struct HandedOver {
        std::shared_ptr<typename Threads::Job> job;
        std::shared_ptr<Result> result;
    };

    Threads& threads_;
    std::vector<Read> reads_;
    std::vector<HandedOver> handedOver_;
    std::size_t mark_ = 0; // the first entry neither handed over nor read
};

} // namespace vellumbry::CollectionFiles
