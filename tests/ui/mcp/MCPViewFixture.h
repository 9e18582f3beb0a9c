#pragma once

// One collection with one MCP request, "tools.yml", in an app model of its own; the request is
// edited in memory by each test. The peer server of tests/peers/mcp runs over standard input and
// output when a test connects.

#include "app/AppFakes.h"
#include "app/MCPPeers.h"
#include "support/WaitFor.h"

#include "AppModel.h"
#include "widgets/PlainText.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {

struct MCPViewFixture : ::testing::Test {
    AppHarness harness;
    std::unique_ptr<AppModel> model;
    Workspace* workspace = nullptr;
    const std::string id = "tools.yml";

    void SetUp() override
    {
        makeCollection(harness.home / "api", "API", { { id, "" } });
        model = harness.start();
        workspace = model->openCollection(harness.home / "api", true);
        model->setSelection(Selection { workspace->id(), std::string(Selection::requestPrefix) + id });
        edit([](APIRequest&) {});
    }

    void TearDown() override
    {
        if (model && workspace)
            model->closeWorkspace(*workspace);
    }

    void edit(const std::function<void(APIRequest&)>& change)
    {
        APIRequest request = model->request(id, *workspace);
        request.kind = RequestKind::mcp;
        change(request);
        model->updateRequest(request, *workspace);
    }

    APIRequest request() const { return model->request(id, *workspace); }
    MCPSession& session() { return model->mcpSession(id, *workspace); }

    // Connects the request to the peer server as the user would: a launch that is confirmed.
    // False (after a skip) when Node.js or the peers are missing.
    bool connectPeer()
    {
        const auto node = mcpPeerNode();
        if (!node) {
            ADD_FAILURE() << "Node.js or the MCP peers are missing: run scripts/setup.sh";
            return false;
        }
        edit([&](APIRequest& request) {
            request.mcp.transport = MCPTransport::stdio;
            request.mcp.command = *node;
            request.mcp.args = { (mcpPeers() / "server.mjs").string(), "stdio" };
        });
        model->connectMCP(id, *workspace);
        if (!model->pendingLaunch())
            return false;
        model->confirmPendingLaunch();
        const bool settled
            = waitFor([&] { return !session().busy() && session().status() != MCPSession::Status::connecting; },
                std::chrono::seconds(30));
        return settled && session().status() == MCPSession::Status::connected && session().tools().size() == 3;
    }

    // A result of the test's own, kept by the connected session as an operation's.
    bool runResult(const std::string& title, MCPResult result)
    {
        session().run(title, [result](MCPClient&, const CancelToken&) { return result; });
        const bool done = waitFor([&] { return !session().busy(); });
        // Widgets made meanwhile show once their layouts have run.
        settle();
        return done;
    }
};

// Every label text inside a widget, shown or not.
inline std::vector<std::string> labelTexts(const QWidget& widget)
{
    std::vector<std::string> texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts.push_back(utf8(label->text()));
    return texts;
}

inline bool showsText(const QWidget& widget, const std::string& text)
{
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&widget) && utf8(label->text()) == text)
            return true;
    }
    return false;
}

} // namespace vellumbry::app::testing
