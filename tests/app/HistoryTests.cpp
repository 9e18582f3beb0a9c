/*
 * Checks how the history gets to its file and back. HistoryWriter is tried directly, with a
 * background write racing an immediate one; the model is driven through a harness whose timers are
 * moved by hand. A recorded send waits for its timer before it is written, while quitting writes
 * without that wait. The writer and the models live in inner scopes, so they are gone before the
 * file is finally read back.
 */
#include "AppFakes.h"
#include "HistoryWriter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace vellumbry::app::testing {
namespace {

    History historyOf(const std::string& name)
    {
        History history;
        // The fixed time point and equal fields leave the request name as the one thing that tells
        // two histories apart.
        history.add(HistoryEntry(std::chrono::system_clock::time_point {},
            APIRequest("a.yml", name, RequestKind::http, "GET", "https://a.test"), "API", std::nullopt,
            "https://a.test", std::nullopt, std::string("Failed")));
        return history;
    }

    bool waitForFile(const std::filesystem::path& file)
    {
        // Sleeps in real time because the fake timers don't drive the background write. The limit
        // is 2000 rounds of 5 ms, about ten seconds.
        for (int round = 0; round < 2000 && !std::filesystem::exists(file); ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::filesystem::exists(file);
    }

}  // namespace

TEST(HistoryWriter, AQuitTimeWriteIsNeverReplacedByAnOlderBackgroundOne)
{
    vellumbry::testing::TempDir folder;
    const auto file = folder / "History" / "history.json";
    // How the two writes interleave differs from run to run, so one round could pass by luck.
    for (int round = 0; round < 50; ++round) {
        {
            HistoryWriter writer(file, {});
            writer.writeLater(historyOf("old"));
            writer.writeNow(historyOf("new"));
        }
        const History read = History::load(file);
        ASSERT_EQ(read.entries.size(), 1u);
        // Both histories hold one entry, so the count can't tell which write won; the name can.
        ASSERT_EQ(read.entries[0].request.name, "new") << "round " << round;
    }
}

TEST(History, ARecordedSendIsWrittenASecondLaterForTheUserOnly)
{
    AppHarness harness;
    makeCollection(harness.home / "api", "API", { { "a.yml", "https://a.test" } });
    const auto history = harness.home / "data" / "History" / "history.json";
    {
        const auto model = harness.start();
        Workspace* workspace = model->openCollection(harness.home / "api", true);
        model->recordHistory(*workspace, model->request("a.yml", *workspace), "https://a.test", std::nullopt,
            std::string("Could not connect to the server."));
        // Recorded before the timer fires, so a single write has to carry both entries.
        model->recordHistory(*workspace, model->request("a.yml", *workspace), "https://a.test/2", std::nullopt,
            std::string("Could not connect to the server."));
        EXPECT_EQ(model->history().entries.size(), 2u);
        // 999 ms is the last moment at which nothing may be written; the 1 ms added below
        // completes the second.
        harness.timers->advance(std::chrono::milliseconds(999));
        EXPECT_FALSE(std::filesystem::exists(history));
        harness.timers->advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(waitForFile(history));
    }
    struct stat info {};
    ASSERT_EQ(::stat(history.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    // A second model on the same home folder has just the file to take the entries from. The
    // newest comes first, so the later URL is at index 0.
    const auto model = harness.start();
    ASSERT_EQ(model->history().entries.size(), 2u);
    EXPECT_EQ(model->history().entries[0].url, "https://a.test/2");
    EXPECT_EQ(model->history().limit, 500);
}

TEST(History, QuittingWritesTheHistoryAtOnce)
{
    AppHarness harness;
    makeCollection(harness.home / "api", "API", { { "a.yml", "" } });
    const auto history = harness.home / "data" / "History" / "history.json";
    {
        const auto model = harness.start();
        Workspace* workspace = model->openCollection(harness.home / "api", true);
        model->recordHistory(*workspace, model->request("a.yml", *workspace), "https://a.test", std::nullopt, "x");
        model->setHistorySelection(model->history().entries[0].id);
        // No timer has been advanced, so the file checked next can't come from the delayed write.
        model->prepareToQuit();
        EXPECT_TRUE(std::filesystem::exists(history));
        model->clearHistory();
        EXPECT_FALSE(model->historySelection());
    }
    // The cleared history was still waiting for its second: the file keeps the quit-time list.
    EXPECT_EQ(History::load(history).entries.size(), 1u);
}

}  // namespace vellumbry::app::testing
