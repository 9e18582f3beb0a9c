#pragma once

#include "app/AppFakes.h"

#include "transport/HTTPResponse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vellumbry::app::testing {

// A model with fake desktop services in a temporary home, with helpers that open collections
// and record sends in its history as a real send would.
struct TrayFixture : ::testing::Test {
    AppHarness harness;
    std::unique_ptr<AppModel> model = harness.start();

    Workspace& open(const std::string& name, const std::vector<std::pair<std::string, std::string>>& requests,
        const std::string& folder = {})
    {
        const auto path = harness.home / (folder.empty() ? name : folder);
        makeCollection(path, name, requests);
        model->openFolder(path);
        return *model->workspaces().back();
    }

    // A finished send of the request: a response with this status and body, or a failure.
    void record(Workspace& workspace, const std::string& id, std::optional<int> status, const std::string& body = {})
    {
        std::optional<HTTPResponse> response;
        if (status) {
            response = HTTPResponse(*status);
            response->body = body;
        }
        model->recordHistory(workspace, model->request(id, workspace), "http://127.0.0.1:9/" + id, response,
            status ? std::nullopt : std::optional<std::string>("Could not connect to the server."));
    }
};

} // namespace vellumbry::app::testing
