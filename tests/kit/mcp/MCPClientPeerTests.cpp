// The client against real MCP servers from npm (tests/peers/mcp): the reference server of the
// MCP project over all three transports, and a small server of our own on the TypeScript SDK.
// Every server listens on 127.0.0.1 only.
#include "base/ChildProcess.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPError.h"
#include "mcp/MCPProtocol.h"
#include "transport/URLError.h"
#include "mcp/MCPTransportError.h"
#include "MCPTestLog.h"
#include "support/ProgramPath.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace vellumbry;
using vellumbry::testing::MCPTestLog;

namespace {

// The folder is fixed when the tests are built. The tests need its node_modules and skip
// themselves when that is missing.
const std::filesystem::path peers = std::filesystem::path(VELLUMBRY_PEERS) / "mcp";

std::optional<std::string> findNode()
{
    return vellumbry::testing::programOnPath("node");
}

// The servers get this small environment instead of the one the tests run in, so variables set on
// a developer's machine can't change what they do. HOME is passed on only when it is set, because
// a string can't be made from a null pointer.
std::map<std::string, std::string> childEnvironment()
{
    std::map<std::string, std::string> environment {{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
    if (const char* home = std::getenv("HOME"))
        environment["HOME"] = home;
    return environment;
}

// A node server on 127.0.0.1 that prints "LISTENING <port>" once it listens.
class NodeServer {
public:
    // Waits until the server has printed its port, or for 30 seconds at most. Running out of time
    // throws nothing, so the caller has to check listening() before it uses url().
    NodeServer(const std::string& node, std::vector<std::string> arguments)
    {
        ChildProcess::Launch launch;
        launch.executable = node;
        launch.arguments = std::move(arguments);
        launch.environment = childEnvironment();
        // Script names such as server.mjs are relative and are found from this folder.
        launch.directory = peers.string();
        ChildProcess::Handlers handlers;
        // Output can arrive in pieces of any size, so all of it is collected and searched again
        // each time.
        handlers.output = [this](std::string_view bytes) {
            const std::lock_guard lock(mutex_);
            output_.append(bytes);
            // The port is read only once the line is complete: after "LISTENING 80" the rest of
            // 8080 could still be on its way. The 10 skips the word and its space, and stoi stops
            // at the newline.
            if (const auto at = output_.find("LISTENING "); at != std::string::npos && output_.find('\n', at) != std::string::npos)
                port_ = std::stoi(output_.substr(at + 10));
            changed_.notify_all();
        };
        // Output can arrive as soon as the process starts, before the lines below run. The mutex,
        // the buffer and the port are already initialized at this point, so the handler can use
        // them.
        process_ = std::make_unique<ChildProcess>(launch, std::move(handlers));
        std::unique_lock lock(mutex_);
        // The condition is tested before the first wait, so a port that arrived earlier isn't
        // missed, and again after every wake-up, because other output wakes this too.
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return port_ != 0; });
    }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    bool listening() const { return port_ != 0; }

private:
    std::mutex mutex_;  // guards output_ and port_
    std::condition_variable changed_;
    std::string output_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;  // last: ends before the fields its handler uses
};

struct Peer {
    std::string name;
    MCPTransport transport;
    std::vector<std::string> arguments;  // for stdio the program's, else the server's
    std::string path;  // the URL path of an HTTP server
    bool everything;  // the reference server (tool and argument names differ)
};

// Each test of the suite runs once for each row. The path is read only for HTTP and SSE, so the
// stdio rows leave it empty.
const Peer peerList[] = {
    {"everything-stdio", MCPTransport::stdio,
        {"node_modules/@modelcontextprotocol/server-everything/dist/index.js", "stdio"}, "", true},
    {"everything-http", MCPTransport::http, {"everything-local.mjs", "streamableHttp"}, "/mcp", true},
    {"everything-sse", MCPTransport::sse, {"everything-local.mjs", "sse"}, "/sse", true},
    {"ours-stdio", MCPTransport::stdio, {"server.mjs", "stdio"}, "", false},
    {"ours-http", MCPTransport::http, {"server.mjs", "http"}, "/mcp", false},
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Peer. Failures
// then show the peer's name instead of its bytes.
void PrintTo(const Peer& peer, std::ostream* out)
{
    *out << peer.name;
}

class MCPClientPeerTests : public ::testing::TestWithParam<Peer> {
protected:
    // Only prepares connection_ and, where one is needed, the server. Each test opens the client
    // itself through connect(), so it can choose the masking.
    void SetUp() override
    {
        node_ = findNode();
        // Skipping here also skips the test body, so without Node.js or the packages no test goes
        // on to a server that can't start.
        if (!node_ || !std::filesystem::exists(peers / "node_modules"))
            GTEST_SKIP() << "Node.js or the MCP peers are missing: run scripts/setup.sh";
        const Peer& peer = GetParam();
        connection_.transport = peer.transport;
        // Over stdio the client starts the server program itself, so it gets the launch details
        // and no NodeServer is made.
        if (peer.transport == MCPTransport::stdio) {
            connection_.executable = *node_;
            // Script names become full paths and other words pass unchanged: "server.mjs" turns
            // into its path under the peers folder, "stdio" stays "stdio".
            for (const auto& argument : peer.arguments)
                connection_.arguments.push_back(argument.ends_with(".js") || argument.ends_with(".mjs")
                        ? (peers / argument).string()
                        : argument);
            connection_.environment = childEnvironment();
            connection_.directory = peers;
            return;
        }
        std::vector<std::string> arguments;
        for (const auto& argument : peer.arguments)
            arguments.push_back(argument);
        server_ = std::make_unique<NodeServer>(*node_, arguments);
        // A fatal failure in SetUp keeps the test body from running, so no test tries to connect
        // to port 0.
        ASSERT_TRUE(server_->listening());
        PreparedRequest request;
        request.method = "POST";
        request.url = server_->url(peer.path);
        request.timeout = 60;
        connection_.http = request;
    }

    std::unique_ptr<MCPClient> connect(MCPLogMasking masking = {})
    {
        return MCPClient::connect(connection_, http_, log_.sink(), 10, std::move(masking));
    }

    std::string echoTool() const { return GetParam().everything ? "echo" : "echo"; }
    // The two servers name the echo tool's argument differently: "message" on the reference
    // server, "text" on ours.
    Tree echoArguments(const std::string& text) const
    {
        return Tree::object({{GetParam().everything ? "message" : "text", Tree::string(text)}});
    }
    // A call that runs far longer than the tests wait: our server sleeps 20000 ms, while the tests
    // cancel or give up after about 300 ms. It therefore can't finish first and hide a cancel or
    // time-out that doesn't work.
    std::pair<std::string, Tree> longCall() const
    {
        if (GetParam().everything)
            return {"trigger-long-running-operation",
                Tree::object({{"duration", Tree::number("20")}, {"steps", Tree::number("20")}})};
        return {"sleep", Tree::object({{"ms", Tree::number("20000")}})};
    }

    // The client is a local of each test and ends before these members do, so the HTTP client and
    // the log it was given outlive it.
    std::optional<std::string> node_;
    MCPConnection connection_;
    std::unique_ptr<NodeServer> server_;
    HTTPClient http_;
    MCPTestLog log_;
};

// Joins the text blocks and passes over images, links and other kinds. A result without text gives
// an empty string, so a search in it fails as it should.
std::string texts(const MCPResult& result)
{
    std::string all;
    for (const auto& block : result.content) {
        if (const auto* text = std::get_if<MCPContent::Text>(&block.value))
            all += text->text;
    }
    return all;
}

}  // namespace

TEST_P(MCPClientPeerTests, ConnectsListsCallsReadsGetsAndDisconnects)
{
    const auto client = connect();
    const auto server = client->server();
    // Asserted, because the lines below dereference it.
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->hasCapability("tools"));
    EXPECT_TRUE(MCPProtocol::isKnown(server->protocolVersion)) << server->protocolVersion;

    const auto tools = client->listTools();
    EXPECT_TRUE(std::any_of(tools.begin(), tools.end(), [&](const MCPTool& tool) { return tool.name == echoTool(); }));
    // Searched for within the reply, because a server may put words of its own around the echoed
    // text.
    EXPECT_NE(texts(client->callTool(echoTool(), echoArguments("hello peer"))).find("hello peer"), std::string::npos);

    const auto resources = client->listResources();
    ASSERT_FALSE(resources.empty());
    EXPECT_FALSE(client->readResource(resources.front().uri).content.empty());

    const auto prompts = client->listPrompts();
    ASSERT_FALSE(prompts.empty());
    // The first name belongs to the reference server and the second to ours.
    const auto prompt = std::find_if(prompts.begin(), prompts.end(),
        [](const MCPPrompt& p) { return p.name == "simple-prompt" || p.name == "greet"; });
    ASSERT_NE(prompt, prompts.end());
    std::map<std::string, std::string> arguments;
    // Every argument the prompt declares gets a value, so none that is required can be missing,
    // whatever it is called.
    for (const auto& argument : prompt->arguments)
        arguments[argument.name] = "Ada";
    EXPECT_FALSE(client->getPrompt(prompt->name, arguments).content.empty());
    // Disconnecting comes before the log is read, so that the closing entry is in it and can be
    // checked as the last one.
    client->disconnect();
    EXPECT_EQ(log_.summaries().back(), "closed");

    // Every request the client sent has its answer in the log.
    std::set<std::string> sent, answered;
    for (const auto& entry : log_.entries()) {
        // A summary that carries an id ends in " #" and the id, so a call with the id 4 gives "4".
        // Entries without an id are passed over, as they have no answer to match.
        const auto hash = entry.summary.find(" #");
        if (hash == std::string::npos)
            continue;
        // A result that the client sends is its answer to the server and not a request, so it is
        // left out of the sent ids below.
        const std::string id = entry.summary.substr(hash + 2);
        // A discovery the server refuses may be answered without its id; the fallback follows.
        if (entry.direction == MCPLogEntry::Direction::sent && entry.summary.rfind("result", 0) != 0
            && entry.summary.rfind("server/discover", 0) != 0)
            sent.insert(id);
        // An error counts as an answer too: the point is that no request stays open, not that each
        // one succeeds.
        if (entry.direction == MCPLogEntry::Direction::received
            && (entry.summary.rfind("result", 0) == 0 || entry.summary.rfind("error", 0) == 0))
            answered.insert(id);
    }
    for (const auto& id : sent)
        EXPECT_TRUE(answered.count(id)) << "no answer logged for #" << id << "\n" << [&] {
            // Runs only when the check fails, since GoogleTest evaluates the streamed message only
            // then. It adds the whole log to the failure.
            std::string all;
            for (const auto& entry : log_.entries())
                all += entry.summary + "\n";
            return all;
        }();
    // The test itself makes six requests: three lists, a tool call, a resource read and a prompt.
    // Without this lower limit the loop above would also pass with an empty log.
    EXPECT_GE(sent.size(), 6u);
    for (const auto& summary : log_.summaries())
        EXPECT_EQ(summary.rfind("event:", 0), std::string::npos) << "an event that is no message";
}

TEST_P(MCPClientPeerTests, CancellingALongCallEndsItAndTheSessionGoesOn)
{
    const auto client = connect();
    const auto [tool, arguments] = longCall();
    const CancelToken cancel;
    // The thread uses the token by reference, so it has to be joined before the token goes out of
    // scope. Its delay lets the call get under way first, so that a running call is cancelled.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.cancel();
    });
    // This must not become an assertion that leaves the test: the thread would be destroyed
    // unjoined, which ends the whole program.
    EXPECT_THROW(client->callTool(tool, arguments, cancel), CancellationError);
    canceller.join();
    // The same client is used again, which shows that the cancel ended one call and not the
    // session.
    EXPECT_NE(texts(client->callTool(echoTool(), echoArguments("still here"))).find("still here"), std::string::npos);
    // The cancel notification is required over stdio only. For the other transports the test asks
    // just that the call ends and the session stays usable.
    if (GetParam().transport == MCPTransport::stdio) {
        const auto summaries = log_.summaries();
        EXPECT_NE(std::find(summaries.begin(), summaries.end(), "notifications/cancelled"), summaries.end());
    }
    client->disconnect();
}

TEST_P(MCPClientPeerTests, ARequestWithoutAnAnswerInTimeFails)
{
    const auto client = connect();
    const auto [tool, arguments] = longCall();
    // Built by hand because the test goes through request(), where it can set a time limit of its
    // own, instead of callTool().
    const Tree params = Tree::object({{"name", Tree::string(tool)}, {"arguments", arguments}});
    try {
        // The limit of 0.3 seconds is far below the length of the call, so an answer in time would
        // mean that the limit or the long call doesn't work.
        client->request("tools/call", params, client->server()->protocolVersion, tool, {}, 0.3);
        ADD_FAILURE() << "no time-out";
    } catch (const MCPTransportError& error) {
        EXPECT_STREQ(error.what(), "No answer to tools/call in time.");
    } catch (const URLError& error) {
        // Over Streamable HTTP the exchange's own idle time-out may come first.
        EXPECT_EQ(error.code(), URLError::Code::timedOut);
    }
    client->disconnect();
}

TEST_P(MCPClientPeerTests, SecretsInArgumentsAreMaskedInTheLog)
{
    const auto client = connect(MCPLogMasking({"hunter2-secret"}));
    // Masking must touch the log only. The echo still holds the secret, which proves that the
    // server received the real text.
    EXPECT_NE(texts(client->callTool(echoTool(), echoArguments("pw hunter2-secret"))).find("hunter2-secret"),
        std::string::npos);
    client->disconnect();
    bool masked = false;
    for (const auto& entry : log_.entries()) {
        // Applies to sent and received entries alike, since the echo brings the secret back in the
        // answer.
        EXPECT_EQ(entry.text.find("hunter2-secret"), std::string::npos) << entry.text;
        masked = masked || entry.text.find("•••") != std::string::npos;
    }
    // Without this the loop would also pass if the log were empty or left out the text altogether.
    EXPECT_TRUE(masked);
}

TEST_P(MCPClientPeerTests, RichToolResultsAreRead)
{
    const auto client = connect();
    // The two servers offer different tools, so each has its own checks, and the reference
    // server's end with the return below.
    if (GetParam().everything) {
        const auto image = client->callTool("get-tiny-image", Tree::object({}));
        EXPECT_TRUE(std::any_of(image.content.begin(), image.content.end(),
            [](const MCPContent& block) { return std::holds_alternative<MCPContent::Image>(block.value); }));
        const auto structured = client->callTool("get-structured-content", Tree::object({{"location", Tree::string("New York")}}));
        EXPECT_TRUE(structured.structured.has_value());
        return client->disconnect();
    }
    const auto weather = client->callTool("weather", Tree::object({{"city", Tree::string("Paris")}}));
    ASSERT_TRUE(weather.structured.has_value());
    // Compared as text, so the order of the members counts as well as their values.
    EXPECT_EQ(weather.structured->jsonString(), R"({"city":"Paris","celsius":21})");
    EXPECT_TRUE(std::any_of(weather.content.begin(), weather.content.end(),
        [](const MCPContent& block) { return std::holds_alternative<MCPContent::Link>(block.value); }));
    client->disconnect();
}

INSTANTIATE_TEST_SUITE_P(Peers, MCPClientPeerTests, ::testing::ValuesIn(peerList),
    [](const ::testing::TestParamInfo<Peer>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "ours-stdio"
        // becomes "ours_stdio".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A modern server that takes 6 s to start, as npx -y does while it fetches the package on a first
// run, is still spoken to in the newest revision: the start of a local program decides nothing.
TEST(MCPClientSlowPeer, AServerThatStartsSlowlyKeepsTheNewestRevision)
{
    const auto node = findNode();
    if (!node || !std::filesystem::exists(peers / "node_modules"))
        GTEST_SKIP() << "Node.js or the MCP peers are missing: run scripts/setup.sh";
    vellumbry::testing::TempDir dir;
    // The folder is declared before the client, so it is still there until the client has ended.
    const auto wrapper = dir / "slow-server.mjs";
    {
        // The peer server reads its input only once it runs, so the request waits in the pipe.
        std::ofstream out(wrapper);
        // Top-level await works only in a module, hence the .mjs name. The path is written as a
        // JSON string, which is a valid JavaScript literal even when it contains quotes or
        // backslashes.
        out << "await new Promise(done => setTimeout(done, 6000));\n"
            << "await import(" << Tree::string("file://" + (peers / "server.mjs").string()).jsonString() << ");\n";
    }
    MCPConnection connection;
    connection.transport = MCPTransport::stdio;
    connection.executable = *node;
    connection.arguments = {wrapper.string()};
    connection.environment = childEnvironment();
    connection.directory = peers;
    HTTPClient http;
    MCPTestLog log;

    const auto started = std::chrono::steady_clock::now();
    const auto client = MCPClient::connect(connection, http, log.sink(), 5);
    // Checks the test itself: if the wrapper no longer delayed the start, the checks below would
    // say nothing about a slow server.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(6)) << "the server did not start slowly";
    EXPECT_EQ(client->server()->protocolVersion, MCPProtocol::latestRevision);
    const auto summaries = log.summaries();
    // The revision alone doesn't show how it was reached, so the log must also hold no fallback
    // entry.
    EXPECT_EQ(std::count(summaries.begin(), summaries.end(), "fallback"), 0);
    // A real request after the slow start shows that the session works and not just that it was
    // opened.
    const auto tools = client->listTools();
    EXPECT_TRUE(std::any_of(tools.begin(), tools.end(), [](const MCPTool& tool) { return tool.name == "echo"; }));
    client->disconnect();
}
