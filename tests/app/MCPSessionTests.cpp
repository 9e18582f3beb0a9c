/*
 * Drives MCP sessions through the app model, from an idle session without a connection to tool
 * calls against a real peer over standard input and output or HTTP. The tests edit one in-memory
 * request, trigger it through the model and pump events until the session has settled, because
 * connecting and calling finish later than the call that starts them. A program on this computer
 * first becomes a pending launch that has to be confirmed, while HTTP connects at once. Sending
 * connects when there is no connection and calls the named tool when there is one. Tests that need
 * the peer are skipped where Node.js or its packages are missing.
 */
#include "AppFakes.h"
#include "MCPPeers.h"
#include "MCPSession.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace vellumbry::app::testing {
namespace {

    // Joins the text blocks in their order without a separator and passes over blocks of other
    // kinds.
    std::string texts(const MCPResult& result)
    {
        std::string all;
        for (const MCPContent& block : result.content) {
            if (const auto* text = std::get_if<MCPContent::Text>(&block.value))
                all += text->text;
        }
        return all;
    }

    std::vector<std::string> names(const std::vector<MCPTool>& tools)
    {
        std::vector<std::string> result;
        for (const MCPTool& tool : tools)
            result.push_back(tool.name);
        return result;
    }

    // The beginning shared by the argument errors. The tests cut it off by its size to compare the
    // rest.
    constexpr std::string_view invalidArguments = "The arguments aren\u2019t valid JSON: ";

    // One collection with one MCP request, "tools.yml", edited in memory by each test.
    struct MCPAppFixture : ::testing::Test {
        AppHarness harness;
        std::unique_ptr<AppModel> model;
        Workspace* workspace = nullptr;
        const std::string id = "tools.yml";

        // The collection has to be on disk before it is opened, and the selection has to be set
        // because sendSelected and cancelSelected act on it rather than on an id.
        void SetUp() override
        {
            makeCollection(harness.home / "api", "API", { { id, "" } });
            model = harness.start();
            workspace = model->openCollection(harness.home / "api", true);
            model->setSelection(Selection { workspace->id(), std::string(Selection::requestPrefix) + id });
        }

        // Changes a copy and hands it back through updateRequest. The kind is set to MCP on each
        // edit, before the change runs, so a test needs to fill in only the settings it cares
        // about.
        void edit(const std::function<void(APIRequest&)>& change)
        {
            APIRequest request = model->request(id, *workspace);
            request.kind = RequestKind::mcp;
            change(request);
            model->updateRequest(request, *workspace);
        }

        // Looks the session up through the model on each use, so it needs the workspace to be open
        // still.
        MCPSession& session() { return model->mcpSession(id, *workspace); }

        // Both parts are needed: a session may be connecting without being busy, and a finished
        // connection says nothing about a running operation.
        bool settled() { return !session().busy() && session().status() != MCPSession::Status::connecting; }
    };

    // The peers need Node.js and the installed SDK.
    struct MCPPeerFixture : MCPAppFixture {
        std::string node;

        void SetUp() override
        {
            const auto found = mcpPeerNode();
            // GTEST_SKIP returns from SetUp here, so the base fixture is not set up and workspace
            // stays null. That is harmless because googletest doesn't run the body of a test
            // skipped in SetUp.
            if (!found)
                GTEST_SKIP() << "Node.js or the MCP peers are missing: run scripts/setup.sh";
            node = *found;
            MCPAppFixture::SetUp();
        }
    };

}  // namespace

TEST(MCPSession, StartsIdleKeepsTheNewestLogEntriesAndNamesItsPanes)
{
    MCPSession session;
    EXPECT_EQ(session.status(), MCPSession::Status::idle);
    EXPECT_EQ(session.pane(), MCPSession::Pane::tools);
    EXPECT_FALSE(session.busy() || session.hasClient() || session.result() || session.error() || session.resultSeconds());

    // One entry more than the log holds: after 2001 entries the first has been dropped, so the log
    // runs from "2" to "2001".
    for (int number = 1; number <= 2001; ++number)
        session.appendLog(MCPLogEntry(MCPLogEntry::Direction::note, std::to_string(number), "n"));
    ASSERT_EQ(session.log().size(), MCPSession::logLimit);
    EXPECT_EQ(session.log().front().text, "2");
    EXPECT_EQ(session.log().back().text, "2001");

    // Nothing to run or refresh before a connection; an idle session stays idle on disconnect.
    session.run("echo", MCPSession::callToolOperation("echo", Tree::object({})));
    session.refresh();
    session.disconnect();
    EXPECT_FALSE(session.busy() || session.error());
    EXPECT_EQ(session.status(), MCPSession::Status::idle);

    // Raw values must convert back to the same pane. The match is exact, so "Tools" with a capital
    // names no pane.
    for (const MCPSession::Pane pane : MCPSession::allPanes)
        EXPECT_EQ(MCPSession::pane(MCPSession::rawValue(pane)), pane);
    EXPECT_EQ(MCPSession::rawValue(MCPSession::Pane::exchange), "exchange");
    EXPECT_FALSE(MCPSession::pane("Tools"));
}

TEST_F(MCPAppFixture, ArgumentsThatAreNoJSONObjectAreRefusedBeforeAnythingRuns)
{
    struct Case {
        std::string arguments;
        std::optional<std::string> detail;  // after the common beginning; none: no error
    };
    // An empty detail means that an error is expected but its wording after the common beginning
    // is left open, as for the cut-off JSON. A variable without a value inside a string and empty
    // arguments both pass the check.
    const Case cases[] = {
        { "[1, 2]", "The arguments must be a JSON object, like {\"city\": \"Paris\"}." },
        { "{\"city\": ", std::string() },
        { "{\"city\": \"{{town}}\"}", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        edit([&](APIRequest& request) {
            request.mcp.tool = "weather";
            request.mcp.arguments = c.arguments;
        });
        // Clears the error of the case before, which would otherwise satisfy or spoil the checks
        // of this one.
        session().setError(std::nullopt);
        model->callTool(id, *workspace);
        // There is no connection, so even accepted arguments start nothing and the session never
        // becomes busy.
        EXPECT_FALSE(session().busy());
        if (!c.detail) {
            EXPECT_FALSE(session().error());
            continue;
        }
        ASSERT_TRUE(session().error());
        EXPECT_TRUE(session().error()->starts_with(invalidArguments)) << *session().error();
        if (!c.detail->empty()) {
            EXPECT_EQ(session().error()->substr(invalidArguments.size()), *c.detail);
        }
    }
}

TEST_F(MCPAppFixture, AConnectThatCannotStartEndsClosedWithItsReason)
{
    struct Case {
        std::string name;
        std::function<void(MCPSettings&)> settings;
        std::string url;
        std::string error;
        MCPSession::Pane pane;
    };
    // The pane differs by transport: the missing program leaves the session on the tools pane,
    // while the failed HTTP connection moves it to the exchange.
    const Case cases[] = {
        { "unknown program",
            [](MCPSettings& mcp) {
                mcp.transport = MCPTransport::stdio;
                mcp.command = "no-such-program-for-vellumbry";
            },
            "", "Couldn\u2019t find \u201Cno-such-program-for-vellumbry\u201D in PATH", MCPSession::Pane::tools },
        // Port 1 on the loopback answers nothing.
        { "nobody listening", [](MCPSettings& mcp) { mcp.transport = MCPTransport::http; }, "http://127.0.0.1:1/mcp",
            "Couldn\u2019t connect to 127.0.0.1.", MCPSession::Pane::exchange },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit([&](APIRequest& request) {
            request.url = c.url;
            c.settings(request.mcp);
        });
        model->sendSelected();
        // A program that can't be found is reported at once, without asking the user to confirm a
        // launch that could not happen.
        EXPECT_FALSE(model->pendingLaunch());
        ASSERT_TRUE(pumpUntil([&] { return settled(); }));
        EXPECT_EQ(session().status(), MCPSession::Status::closed);
        ASSERT_TRUE(session().error());
        // Only the beginning is compared, so further detail may follow the reason.
        EXPECT_TRUE(session().error()->starts_with(c.error)) << *session().error();
        EXPECT_EQ(session().pane(), c.pane);
        EXPECT_FALSE(session().hasClient());
        // Back to the tools pane, so that a pane left by one case can't count as the result of the
        // next.
        session().setPane(MCPSession::Pane::tools);
    }
}

TEST_F(MCPPeerFixture, ALocalServerRunsOnlyAfterConfirmationAndEndsWithItsCollection)
{
    // A random argument that the server gets on its command line, so that processRuns finds this
    // test's process and not that of a parallel or earlier run.
    const std::string marker = "vellumbry-app-test-" + UUID::random().text();
    edit([&](APIRequest& request) {
        request.mcp.transport = MCPTransport::stdio;
        request.mcp.command = "node";
        request.mcp.args = { (mcpPeers() / "server.mjs").string(), "stdio", marker };
        // MODE is the one entry that must stay off the list of secret names. GITHUB_TOKEN is
        // listed although its value is plain text, and EXTRA because its value comes from a
        // variable, even one without a value.
        request.mcp.env = { KeyValue("GITHUB_TOKEN", "t0ken"), KeyValue("MY_KEY", " {{key}} "),
            KeyValue("MODE", "fast"), KeyValue("EXTRA", "{{nowhere}}") };
        request.variables = { Variable("key", "k1"), Variable("word", "hello app") };
        request.mcp.tool = "echo";
        request.mcp.arguments = "{\"text\": \"{{word}}\"}";
    });

    // Declining starts nothing; the note on the missing value stays.
    model->sendSelected();
    ASSERT_TRUE(model->pendingLaunch());
    EXPECT_EQ(model->pendingLaunch()->secretNames, (std::vector<std::string> { "GITHUB_TOKEN", "MY_KEY", "EXTRA" }));
    // Variables are filled in before the user is asked, and the spaces around the placeholder
    // survive: " {{key}} " becomes " k1 ".
    EXPECT_EQ(model->pendingLaunch()->connection.environment.at("MY_KEY"), " k1 ");
    ASSERT_EQ(session().log().size(), 1u);
    EXPECT_EQ(session().log()[0].text, "No value for {{nowhere}}.");
    EXPECT_EQ(session().log()[0].summary, "variables");
    EXPECT_EQ(session().log()[0].direction, MCPLogEntry::Direction::note);
    model->cancelPendingLaunch();
    EXPECT_FALSE(model->pendingLaunch());
    EXPECT_EQ(session().status(), MCPSession::Status::idle);
    EXPECT_FALSE(processRuns(marker));

    // Asking again makes a new pending launch, and the process still must not exist until that
    // launch is confirmed.
    model->sendSelected();
    EXPECT_FALSE(processRuns(marker));
    model->confirmPendingLaunch();
    EXPECT_FALSE(model->pendingLaunch());
    // Confirming returns while the connection is still being made, so the outcome can be read only
    // after pumping.
    EXPECT_EQ(session().status(), MCPSession::Status::connecting);
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    ASSERT_EQ(session().status(), MCPSession::Status::connected) << session().error().value_or("");
    EXPECT_FALSE(session().error());
    EXPECT_EQ(session().server()->name, "vellumbry-test-server");
    EXPECT_EQ(names(session().tools()), (std::vector<std::string> { "echo", "weather", "sleep" }));
    EXPECT_EQ(session().resources().size(), 5u);
    ASSERT_EQ(session().prompts().size(), 1u);
    EXPECT_TRUE(processRuns(marker));

    // Connected with a tool named: Send calls it, with the variables filled in.
    model->sendSelected();
    EXPECT_TRUE(session().busy());
    EXPECT_EQ(session().resultTitle(), "echo");
    ASSERT_TRUE(pumpUntil([&] { return !session().busy(); }));
    ASSERT_TRUE(session().result()) << session().error().value_or("");
    EXPECT_EQ(texts(*session().result()), "hello app");
    EXPECT_GT(session().resultSeconds().value_or(0), 0);
    EXPECT_EQ(session().pane(), MCPSession::Pane::result);

    // Closing the workspace has to end its server too. From here on workspace and session() must
    // not be used, so the rest of the test relies on the marker alone, and it waits because the
    // process ends a little later.
    model->closeWorkspace(*workspace);
    EXPECT_TRUE(model->workspaces().empty());
    EXPECT_TRUE(pumpUntil([&] { return !processRuns(marker); }));
}

TEST_F(MCPPeerFixture, AToolCallAfterTheProgramEndedClosesTheSessionButKeepsTheClient)
{
    const std::string marker = "vellumbry-app-test-" + UUID::random().text();
    edit([&](APIRequest& request) {
        request.mcp.transport = MCPTransport::stdio;
        request.mcp.command = "node";
        request.mcp.args = { (mcpPeers() / "server.mjs").string(), "stdio", marker };
        request.mcp.tool = "echo";
        request.mcp.arguments = "{\"text\": \"late\"}";
    });
    model->connectMCP(id, *workspace);
    model->confirmPendingLaunch();
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    ASSERT_EQ(session().status(), MCPSession::Status::connected) << session().error().value_or("");
    // The model doesn't hand out the process id, so it is found by the marker in order to end the
    // program behind the session's back.
    const auto pid = processWith(marker);
    ASSERT_TRUE(pid);
    ::kill(*pid, SIGKILL);
    // Waits until the process is really gone, so that the call can't still be answered.
    ASSERT_TRUE(pumpUntil([&] { return !processRuns(marker); }));

    model->callTool(id, *workspace);
    ASSERT_TRUE(pumpUntil([&] { return !session().busy(); }));
    // The loss shows as a failed call: an error, no result and a closed session, with the result
    // pane in front. The client stays, unlike after disconnect(), which drops it.
    EXPECT_TRUE(session().error());
    EXPECT_FALSE(session().result());
    EXPECT_EQ(session().status(), MCPSession::Status::closed);
    EXPECT_TRUE(session().hasClient());
    EXPECT_EQ(session().pane(), MCPSession::Pane::result);
}

TEST_F(MCPPeerFixture, CancellingAToolCallKeepsTheConnectionAndTheEarlierResult)
{
    const MCPHTTPPeer peer(node);
    // The peer's constructor waits up to 30 seconds for its port and returns either way, so a
    // failed start has to be caught here.
    ASSERT_TRUE(peer.listening());
    // A stored secret filled into the arguments never shows in the exchange log.
    harness.secrets->set("s3cr3t-first", "word", workspace->secretID());
    edit([&](APIRequest& request) {
        request.url = peer.url();
        request.mcp.transport = MCPTransport::http;
        request.mcp.tool = "echo";
        request.mcp.arguments = "{\"text\": \"{{word}}\"}";
    });
    model->sendSelected();
    // An HTTP server starts no program on this computer, so there is nothing to confirm.
    EXPECT_FALSE(model->pendingLaunch());
    ASSERT_TRUE(pumpUntil([&] { return settled(); }));
    ASSERT_EQ(session().status(), MCPSession::Status::connected) << session().error().value_or("");
    model->sendSelected();
    ASSERT_TRUE(pumpUntil([&] { return !session().busy(); }));
    ASSERT_TRUE(session().result());
    // A copy, because it is compared with the session's result after later operations.
    const MCPResult first = *session().result();
    EXPECT_EQ(texts(first), "s3cr3t-first");
    // Searches the text of the whole exchange log, in both directions.
    const auto shows = [&](const std::string& text) {
        return std::any_of(session().log().begin(), session().log().end(),
            [&](const MCPLogEntry& entry) { return entry.text.find(text) != std::string::npos; });
    };
    // Both checks are needed: the bullets prove that the exchange was logged with the value
    // masked, and the second that the plain value appears nowhere. The result itself does show it.
    EXPECT_TRUE(shows("\u2022\u2022\u2022"));
    EXPECT_FALSE(shows("s3cr3t-first"));

    // Refreshing keeps the lists on screen until the new ones arrive, and clears the error.
    session().setError("earlier");
    session().refresh();
    // Checked before pumping: the error goes as soon as the refresh starts, while the old tools
    // are still listed.
    EXPECT_TRUE(session().busy());
    EXPECT_FALSE(session().error());
    EXPECT_FALSE(session().tools().empty());
    ASSERT_TRUE(pumpUntil([&] { return !session().busy(); }));
    EXPECT_EQ(names(session().tools()), (std::vector<std::string> { "echo", "weather", "sleep" }));
    EXPECT_EQ(session().resources().size(), 5u);

    // A sleep of 60000 ms can't finish on its own before the cancel below, so the end of the call
    // has to come from cancelling.
    edit([](APIRequest& request) {
        request.mcp.tool = "sleep";
        request.mcp.arguments = "{\"ms\": 60000}";
    });
    model->sendSelected();
    EXPECT_TRUE(session().busy());
    // Busy: a second call is not started.
    model->callTool(id, *workspace);
    EXPECT_EQ(session().resultTitle(), "sleep");
    model->cancelSelected();
    ASSERT_TRUE(pumpUntil([&] { return !session().busy(); }));
    EXPECT_EQ(session().error(), "Cancelled.");
    // A cancelled call must not replace or clear the result of the echo call, and the connection
    // stays usable.
    EXPECT_EQ(session().result(), first);
    EXPECT_EQ(session().pane(), MCPSession::Pane::result);
    EXPECT_EQ(session().status(), MCPSession::Status::connected);

    // The status changes and the client goes at once, but the log entry comes later, so the last
    // check pumps for it. The earlier result outlives the connection.
    session().disconnect();
    EXPECT_EQ(session().status(), MCPSession::Status::closed);
    EXPECT_FALSE(session().hasClient());
    EXPECT_TRUE(session().result());
    EXPECT_TRUE(pumpUntil([&] { return !session().log().empty() && session().log().back().text == "Disconnected."; }));
}

}  // namespace vellumbry::app::testing
