#include "storage/ReadAhead.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

namespace vellumbry::CollectionFiles {
namespace {

// Threads that take every job handed to them, each in its own time: here when the walk wants
// its end, the rest when they go (as JobThreads' threads take what waits). Whether each start is
// declined is said beforehand, in order; beyond that none is.
struct ScriptedThreads {
    using Job = JobThreads::Job;

    std::deque<bool> declines;
    std::map<const Job*, std::function<void()>> untaken;

    std::shared_ptr<Job> start(std::function<void()> work)
    {
        const bool declined = !declines.empty() && declines.front();
        if (!declines.empty())
            declines.pop_front();
        if (declined)
            return nullptr;
        auto job = std::make_shared<Job>(nullptr);
        untaken.emplace(job.get(), std::move(work));
        return job;
    }
    void finish(Job& job)
    {
        const auto found = untaken.find(&job);
        ASSERT_NE(found, untaken.end()) << "a job finished twice";
        const std::function<void()> work = std::move(found->second);
        untaken.erase(found);
        work();
    }
    ~ScriptedThreads()
    {
        for (auto& [job, work] : untaken)
            work();
    }
};

// A directory of files f0 … f4 whose reads are counted, walked with the read-ahead; what each
// read-ahead's hand-over meets is scripted.
TEST(ReadAhead, EachFileIsReadOnceWhateverTheThreadsDecline)
{
    struct Case {
        const char* name;
        std::deque<bool> declines;
    };
    const std::vector<Case> cases {
        { "no thread declines", {} },
        // A directory above fills the queue as the walk comes in: the first file is read by the
        // walk, and the next hand-over finds room.
        { "the first file declined, then room", { true } },
        { "every other one declined", { true, false, true, false, true } },
        { "every file declined", { true, true, true, true, true, true, true, true, true, true } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::map<std::string, int> reads;
        std::vector<std::string> taken;
        {
            ScriptedThreads threads { test.declines, {} };
            std::vector<ReadAhead<std::string, ScriptedThreads>::Read> files;
            for (const char* name : { "f0", "f1", "f2", "f3", "f4" }) {
                files.emplace_back([&reads, name = std::string(name)] {
                    ++reads[name];
                    return name;
                });
            }
            ReadAhead<std::string, ScriptedThreads> readAhead(threads, std::move(files));
            for (std::size_t index = 0; index < 5; ++index) {
                readAhead.handOver();
                taken.push_back(readAhead.take(index));
            }
        }
        EXPECT_EQ(taken, (std::vector<std::string> { "f0", "f1", "f2", "f3", "f4" }));
        EXPECT_EQ(
            reads, (std::map<std::string, int> { { "f0", 1 }, { "f1", 1 }, { "f2", 1 }, { "f3", 1 }, { "f4", 1 } }));
    }
}

} // namespace
} // namespace vellumbry::CollectionFiles
