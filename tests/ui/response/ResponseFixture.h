#pragma once

#include "app/AppFakes.h"

#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>

namespace vellumbry::app::testing {

// An app with one collection holding "a.yml" (a request to `url`), its run state and session at
// hand for the views to follow.
struct ResponseFixture : ::testing::Test {
    AppHarness harness;
    std::unique_ptr<AppModel> model;
    Workspace* workspace = nullptr;

    void open(const std::string& url = "http://127.0.0.1:1/x")
    {
        makeCollection(harness.home / "api", "API", { { "a.yml", url } });
        model = harness.start();
        workspace = model->openCollection(harness.home / "api", true);
        ASSERT_NE(workspace, nullptr);
    }
    void SetUp() override { open(); }

    RunState& state() { return model->runState("a.yml", *workspace); }
};

inline HTTPResponse response(int status, std::vector<Header> headers = {}, std::string body = {})
{
    HTTPResponse made(status);
    made.headers = std::move(headers);
    made.body = std::move(body);
    return made;
}

inline SSEEvent event(std::string data, std::optional<std::string> id = std::nullopt)
{
    return SSEEvent("message", std::move(data), std::move(id), std::nullopt, SSEEvent::Clock::now());
}

} // namespace vellumbry::app::testing
