#include "AppFakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace vellumbry::app::testing {
namespace {

    bool pumpUntil(const std::function<bool()>& condition)
    {
        for (int round = 0; round < 4000 && !condition(); ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }

    struct SendingFixture : ::testing::Test {
        AppHarness harness;
        std::unique_ptr<AppModel> model;
        Workspace* workspace = nullptr;

        void SetUp() override
        {
            // Port 1 on the loopback answers nothing: every send fails on the wire, at once.
            makeCollection(harness.home / "api", "API", { { "a.yml", "http://127.0.0.1:1/x" } });
            model = harness.start();
            workspace = model->openCollection(harness.home / "api", true);
            APIRequest request = model->request("a.yml", *workspace);
            request.scripts.tests = "test(\"ok\", () => {});";
            model->updateRequest(request, *workspace);
            model->saveAll();
        }
    };

}  // namespace

TEST_F(SendingFixture, UntrustedScriptsAskFirstAndCancelSendsNothing)
{
    model->send("a.yml", *workspace);
    ASSERT_TRUE(model->pendingScripts());
    EXPECT_EQ(model->pendingScripts()->requestID, "a.yml");
    EXPECT_FALSE(model->hasRunState("a.yml", *workspace));
    model->cancelPendingScripts();
    EXPECT_FALSE(model->pendingScripts());
    EXPECT_FALSE(model->hasRunState("a.yml", *workspace));
    EXPECT_FALSE(model->trustsScripts(workspace->secretID()));
}

TEST_F(SendingFixture, SendingWithoutScriptsLeavesTheCollectionUntrusted)
{
    model->send("a.yml", *workspace);
    model->confirmPendingScripts(false);
    RunState& state = model->runState("a.yml", *workspace);
    EXPECT_TRUE(state.running);
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    EXPECT_TRUE(state.error);
    EXPECT_TRUE(state.skippedScripts);
    EXPECT_EQ(state.sentURL, "http://127.0.0.1:1/x");
    EXPECT_FALSE(model->trustsScripts(workspace->secretID()));
    ASSERT_EQ(model->history().entries.size(), 1u);
    EXPECT_EQ(model->history().entries[0].collectionName, "API");
}

TEST_F(SendingFixture, RunningScriptsTrustsTheCollectionForNextTime)
{
    model->send("a.yml", *workspace);
    model->confirmPendingScripts(true);
    EXPECT_TRUE(model->trustsScripts(workspace->secretID()));
    RunState& state = model->runState("a.yml", *workspace);
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    EXPECT_FALSE(state.skippedScripts);

    model->send("a.yml", *workspace);
    EXPECT_FALSE(model->pendingScripts());
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    EXPECT_EQ(model->history().entries.size(), 2u);
}

TEST_F(SendingFixture, ANewerSendDropsTheOlderOutcome)
{
    model->trustScripts(workspace->secretID());
    model->send("a.yml", *workspace);
    RunState& state = model->runState("a.yml", *workspace);
    const UUID first = state.token;
    model->send("a.yml", *workspace);
    EXPECT_NE(state.token, first);
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    EXPECT_EQ(model->history().entries.size(), 1u);
}

}  // namespace vellumbry::app::testing
