/*
 * Drives an MCPClient against answers that each test writes, and checks which messages it sends,
 * in what order, and with which time-outs and headers. Most tests build a Fixture, give its
 * channel an answer function before start(), because start() already sends requests, and then read
 * the recorded messages back. server() plays the usual handshake, so a test states only what
 * server/discover yields. The last test swaps the scripted channel for a local HTTP server, to
 * reach the session handling that needs real headers and status codes.
 */
#include "mcp/MCPClient.h"
#include "mcp/MCPError.h"
#include "mcp/MCPProtocol.h"
#include "mcp/MCPTransportError.h"
#include "MCPTestLog.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>

using namespace vellumbry;
using vellumbry::testing::MCPTestLog;

namespace {

// A channel whose answers the test writes: each request goes to `answer`, which returns the
// answer message or throws.
class ScriptedChannel : public MCPChannel {
public:
    struct Sent {
        Tree message;
        std::vector<Header> headers;
        double timeout = 0;
    };
    // Must be set before the client sends a request, since calling an empty std::function throws
    // std::bad_function_call. A test may replace it after start() to change how the server behaves
    // from then on.
    std::function<Tree(const Tree& message)> answer;

    Tree send(const Tree& message, const std::string&, const std::vector<Header>& headers, double timeout,
        const CancelToken&) override
    {
        // Recorded before the answer runs, so a request whose answer throws still shows up in
        // sent(). The fallback tests depend on this to see a server/discover that timed out.
        record({message, headers, timeout});
        return answer(message);
    }
    void notify(const Tree& message, const std::vector<Header>& headers, const CancelToken&) override
    {
        // A notification gets no reply, so `answer` isn't asked and the time-out is stored as 0.
        // It shares the list with the requests, which lets methods() show the order of both.
        record({ message, headers, 0 });
    }
    void close() override { closed = true; }

    // Returns a copy made under the lock, so a caller can walk it or take front() while further
    // messages are recorded.
    std::vector<Sent> sent() const
    {
        const std::lock_guard lock(mutex_);
        return sent_;
    }
    // Expects a string `method` in each recorded message, as requests and notifications have; the
    // value is dereferenced without a check.
    std::vector<std::string> methods() const
    {
        std::vector<std::string> result;
        for (const auto& item : sent())
            result.push_back(*item.message[std::string_view("method")]->stringValue());
        return result;
    }
    bool closed = false;

private:
    void record(Sent item)
    {
        const std::lock_guard lock(mutex_);
        sent_.push_back(std::move(item));
    }
    mutable std::mutex mutex_;  // guards sent_
    std::vector<Sent> sent_;
};

std::string method(const Tree& message)
{
    return *message[std::string_view("method")]->stringValue();
}

// Builds the success answer to a request and copies the request's id, because JSON-RPC pairs
// answers with requests by id. The message must therefore carry an id, which a notification
// doesn't. For id 1 and "{}" the answer holds jsonrpc "2.0", id 1 and an empty result object.
Tree result(const Tree& message, const std::string& resultJSON)
{
    Tree answer = Tree::object({{"jsonrpc", Tree::string("2.0")}, {"id", *message[std::string_view("id")]}});
    answer.setValue(Tree::parseJSON(resultJSON), "result");
    return answer;
}

// Same envelope as result(), with an error object in place of the result. The channel returns it
// like any other answer; a failure of the transport itself is played by throwing MCPTransportError
// from the answer function instead.
Tree error(const Tree& message, const std::string& errorJSON)
{
    Tree answer = Tree::object({{"jsonrpc", Tree::string("2.0")}, {"id", *message[std::string_view("id")]}});
    answer.setValue(Tree::parseJSON(errorJSON), "error");
    return answer;
}

// A server that serves `initialize` and answers server/discover as told.
std::function<Tree(const Tree&)> server(std::function<Tree(const Tree&)> discover)
{
    // Captures `discover` by value, since the returned function outlives this call. An empty
    // `discover` will do where no server/discover is expected: it is called only for that method,
    // and would throw if it were.
    return [discover](const Tree& message) {
        if (method(message) == "server/discover")
            return discover(message);
        if (method(message) == "initialize") {
            // Echoes the revision the client asked for, so the protocolVersion a test reads after
            // the handshake is the one the client chose to offer.
            const auto version = (*message[std::string_view("params")])[std::string_view("protocolVersion")];
            return result(message, R"({"protocolVersion":")" + *version->stringValue()
                    + R"(","capabilities":{"tools":{}},"serverInfo":{"name":"s","version":"2"}})");
        }
        return result(message, "{}");
    };
}

// The client is built from the channel and the log's sink, so it is declared after both: members
// are initialised in this order and destroyed in reverse, which ends the client before the log.
struct Fixture {
    std::shared_ptr<ScriptedChannel> channel = std::make_shared<ScriptedChannel>();
    MCPTestLog log;
    std::unique_ptr<MCPClient> client;
    explicit Fixture(MCPTransport transport = MCPTransport::stdio)
        : client(std::make_unique<MCPClient>(channel, transport, log.sink()))
    {
    }
};

}  // namespace

// The newest revision settles everything in one exchange: revision, name and capabilities all come
// from the server/discover answer, so neither initialize nor notifications/initialized may follow.
TEST(MCPClientTests, AutomaticAsksWithDiscoverAndSendsNoInitialized)
{
    Fixture f;
    f.channel->answer = server([](const Tree& m) {
        return result(m, R"({"supportedVersions":["2026-07-28"],"capabilities":{"tools":{}},)"
                         R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"n","version":"1"}}})");
    });
    f.client->start("", 5);
    EXPECT_EQ(f.channel->methods(), (std::vector<std::string> {"server/discover"}));
    const auto sent = f.channel->sent().front();
    EXPECT_EQ(sent.timeout, MCPClient::requestTimeout);  // a local program's start is no answer
    // Compared as text, so this also fixes the order of the keys and the first request id, 1.
    EXPECT_EQ(sent.message.jsonString(),
        R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientInfo":{"name":"Vellumbry","version":")"
            + MCPProtocol::clientVersion() + R"("},"io.modelcontextprotocol/clientCapabilities":{}}}})");
    EXPECT_EQ(f.client->server()->protocolVersion, "2026-07-28");
    EXPECT_EQ(f.client->server()->name, "n");
    EXPECT_TRUE(f.client->server()->hasCapability("tools"));
}

// How long server/discover may take: a local program gets the full request time, since how long
// it takes to start (npx may fetch its package first) says nothing about its revision; a server
// over HTTP is up already and gets the start-up time.
TEST(MCPClientTests, DiscoverWaitsLongerForALocalProgramThanForAServerThatIsUp)
{
    struct Case {
        MCPTransport transport;
        double startup;
        double discover;
    };
    // With a local program the longer of start-up time and requestTimeout applies: 5 gives
    // requestTimeout, 90 gives 90. Over HTTP the start-up time is taken as it is, even when it is
    // shorter.
    const Case cases[] = {
        {MCPTransport::stdio, 5, MCPClient::requestTimeout},
        {MCPTransport::stdio, 90, 90},
        {MCPTransport::http, 5, 5},
    };
    for (const auto& c : cases) {
        Fixture f(c.transport);
        f.channel->answer = server([](const Tree& m) { return result(m, R"({"supportedVersions":["2026-07-28"]})"); });
        f.client->start("", c.startup);
        EXPECT_EQ(f.channel->sent().front().timeout, c.discover) << static_cast<int>(c.transport) << " " << c.startup;
    }
}

// The fallback note says what happened: an answer that isn't the new revision's is a
// handshake-era server; silence is a time-out, and the note says so.
TEST(MCPClientTests, TheFallbackNoteCallsATimeOutATimeOut)
{
    struct Case {
        MCPTransport transport;
        std::function<Tree(const Tree&)> discover;
        std::string note;
    };
    const auto notFound = [](const Tree& m) { return error(m, R"({"code":-32601,"message":"Method not found"})"); };
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void, which doesn't fit std::function<Tree(const Tree&)>.
    const auto silent = [](const Tree&) -> Tree { throw MCPTransportError::timeout("server/discover"); };
    const std::string timedOut = ", with no answer; trying initialize, the handshake of older revisions.";
    const Case cases[] = {
        {MCPTransport::stdio, notFound,
            "No 2026-07-28 answer, so this is a handshake-era server: falling back to initialize."},
        {MCPTransport::stdio, silent, "server/discover timed out after 60 s" + timedOut},
        {MCPTransport::http, silent, "server/discover timed out after 5 s" + timedOut},
    };
    for (const auto& c : cases) {
        Fixture f(c.transport);
        f.channel->answer = server(c.discover);
        f.client->start("", 5);
        const auto notes = f.log.texts(MCPLogEntry::Direction::note);
        // Stops this test if a note is missing, since notes[1] would then read past the end. The
        // fallback is the second note but the third summary, because summaries() covers entries
        // other than notes too.
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[1], c.note);
        EXPECT_EQ(f.log.summaries()[2], "fallback");
    }
}

// An empty configured revision means automatic. Then an unknown method, a 404 or silence still
// allows an older server, and initialize is tried; an exited program or error -32021 ends the
// start. With 2026-07-28 configured, the same unknown method or silence is a failure, as the user
// left no choice of revision.
TEST(MCPClientTests, FallingBackToInitializeOnlyWhenAutomatic)
{
    struct Case {
        std::string configured;
        std::function<Tree(const Tree&)> discover;
        bool fallsBack;
    };
    const auto notFound = [](const Tree& m) { return error(m, R"({"code":-32601,"message":"Method not found"})"); };
    const auto http404 = [](const Tree&) -> Tree { throw MCPTransportError::http(404, ""); };
    const auto silent = [](const Tree&) -> Tree { throw MCPTransportError::timeout("server/discover"); };
    const auto exited = [](const Tree&) -> Tree { throw MCPTransportError::exited("gone"); };
    const auto refused = [](const Tree& m) { return error(m, R"({"code":-32021,"message":"no"})"); };
    const Case cases[] = {
        {"", notFound, true},
        {"", http404, true},
        {"", silent, true},
        {"", exited, false},
        {"", refused, false},
        {"2026-07-28", notFound, false},
        {"2026-07-28", silent, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.channel->answer = server(c.discover);
        if (c.fallsBack) {
            f.client->start(c.configured, 5);
            EXPECT_EQ(f.channel->methods(),
                (std::vector<std::string> {"server/discover", "initialize", "notifications/initialized"}));
            // initialize gets its own 60 s here, although start() was given 5.
            EXPECT_EQ(f.channel->sent()[1].timeout, 60);
            EXPECT_EQ(f.client->server()->protocolVersion, "2025-11-25");
            EXPECT_EQ(f.log.summaries()[2], "fallback");
        } else {
            EXPECT_ANY_THROW(f.client->start(c.configured, 5));
            // The failed start must stop after the one question: an initialize in this list would
            // mean the client fell back before it threw.
            EXPECT_EQ(f.channel->methods(), (std::vector<std::string> {"server/discover"}));
        }
    }
}

TEST(MCPClientTests, AnOlderConfiguredRevisionGoesStraightToInitialize)
{
    Fixture f;
    f.channel->answer = server({});
    // The space and the tab around the revision are trimmed; otherwise it would not match a known
    // one.
    f.client->start(" 2025-06-18\t", 5);
    EXPECT_EQ(f.channel->methods(), (std::vector<std::string> {"initialize", "notifications/initialized"}));
    EXPECT_EQ(f.client->server()->protocolVersion, "2025-06-18");

    // Over SSE the configured 2026-07-28 doesn't lead to the newest mode: the client offers
    // 2025-11-25 in initialize, and server() echoes it.
    Fixture sse(MCPTransport::sse);
    sse.channel->answer = server({});
    sse.client->start("2026-07-28", 5);
    EXPECT_EQ(sse.client->server()->protocolVersion, "2025-11-25");
}

// Servers log and sometimes branch on the client's version: it is the version the build gives
// the app (VELLUMBRY_APP_VERSION, which the update banner compares with the feed), in the
// handshake and in the newest revision's metadata alike.
TEST(MCPClientTests, TheClientNamesTheVersionTheBuildGivesTheApp)
{
    const Tree expected
        = Tree::object({ { "name", Tree::string("Vellumbry") }, { "version", Tree::string(VELLUMBRY_APP_VERSION) } });
    Fixture older;
    older.channel->answer = server({});
    older.client->start("2025-06-18", 5);
    const Tree initialize = older.channel->sent().front().message;
    EXPECT_EQ(*(*initialize[std::string_view("params")])[std::string_view("clientInfo")], expected);

    Fixture newest;
    newest.channel->answer = server([](const Tree& m) { return result(m, R"({"supportedVersions":["2026-07-28"]})"); });
    newest.client->start("", 5);
    const Tree discover = newest.channel->sent().front().message;
    // Points into `discover`, a copy of the recorded message, which has to stay alive until the
    // comparison below.
    const Tree* meta = (*discover[std::string_view("params")])[std::string_view("_meta")];
    EXPECT_EQ(*(*meta)[MCPClient::clientInfoKey], expected);
}

TEST(MCPClientTests, TheServersRevisionListPicksTheHandshake)
{
    Fixture listed;
    listed.channel->answer
        = server([](const Tree& m) { return result(m, R"({"supportedVersions":["2030-01-01","2025-03-26"]})"); });
    listed.client->start("", 5);
    EXPECT_EQ(listed.client->server()->protocolVersion, "2025-03-26");

    Fixture unsupported;
    unsupported.channel->answer = server([](const Tree& m) {
        return error(m, R"({"code":-32022,"message":"Unsupported","data":{"supported":["2025-06-18"]}})");
    });
    unsupported.client->start("", 5);
    EXPECT_EQ(unsupported.client->server()->protocolVersion, "2025-06-18");
}

// The refusal names the very revision the client has just used, so the client asks once more and
// then gives up with the server's error. Without that limit the two would go on for ever.
TEST(MCPClientTests, AServerThatKeepsRefusingTheRevisionItNamesEndsTheNegotiation)
{
    Fixture f;
    f.channel->answer = server([](const Tree& m) {
        return error(m, R"({"code":-32022,"message":"Unsupported","data":{"supported":["2026-07-28"]}})");
    });
    try {
        f.client->start("", 5);
        // Reached only if start() returns; without it the test would pass when nothing is thrown.
        ADD_FAILURE();
    } catch (const MCPError& error) {
        EXPECT_EQ(error.code(), -32022);
    }
    EXPECT_EQ(f.channel->methods(), (std::vector<std::string> {"server/discover", "server/discover"}));
}

TEST(MCPClientTests, NewModeRequestsCarryMetaAndOnHTTPTheHeaders)
{
    Fixture f(MCPTransport::http);
    // The empty result lists no revisions, yet it counts as an answer of the newest revision, so
    // the request below is sent in the new mode.
    f.channel->answer = server([](const Tree& m) { return result(m, "{}"); });
    f.client->start("", 5);
    f.client->request("resources/read", Tree::parseJSON(R"({"_meta":{"mine":1},"uri":"x"})"), "2026-07-28",
        "Zürich", {}, 60);
    const auto sent = f.channel->sent().back();
    const Tree* meta = (*sent.message[std::string_view("params")])[std::string_view("_meta")];
    EXPECT_EQ(meta->pairs()->front().key, "mine");
    // The caller's own entry stays first and the client adds three: protocol version, client info
    // and client capabilities, 1 + 3 = 4.
    EXPECT_EQ(meta->pairs()->size(), 4u);
    std::vector<std::string> headers;
    for (const auto& header : sent.headers)
        headers.push_back(header.name + ": " + header.value);
    // "Zürich" isn't plain ASCII, so its 7 UTF-8 bytes travel as Base64 between =?base64? and ?=.
    // The comparison also fixes the order of the three headers and allows no others.
    EXPECT_EQ(headers,
        (std::vector<std::string> {"MCP-Protocol-Version: 2026-07-28", "Mcp-Method: resources/read",
            "Mcp-Name: =?base64?WsO8cmljaA==?="}));
}

TEST(MCPClientTests, ListsFollowCursorsUntilTheyStopOrRepeat)
{
    struct Case {
        std::function<std::string(int page)> nextCursor;
        std::size_t requests;
    };
    // The same cursor twice stops after request 2, since asking again would loop. Cursors that
    // keep changing (1, 2, 3...) stop at the cap of 50 requests. The number 7 counts as a cursor
    // and the null after it ends the list, so 2. An empty cursor ends it at once, so 1.
    const Case cases[] = {
        {[](int) { return R"("nextCursor":"same")"; }, 2},
        {[](int page) { return R"("nextCursor":")" + std::to_string(page) + "\""; }, 50},
        {[](int page) { return page == 1 ? R"("nextCursor":7)" : R"("nextCursor":null)"; }, 2},
        {[](int) { return R"("nextCursor":"")"; }, 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.channel->answer = server({});
        f.client->start("2025-06-18", 5);
        int page = 0;
        // Replaced only after start(), so `page` counts the list requests without the handshake.
        f.channel->answer = [&](const Tree& m) {
            ++page;
            return result(m, R"({"tools":[{"name":"t)" + std::to_string(page) + R"("}],)" + c.nextCursor(page) + "}");
        };
        const auto tools = f.client->listTools();
        // Each page holds one tool, so tools and requests must be equal in number: no page is
        // dropped, not even the one that repeats its cursor.
        EXPECT_EQ(tools.size(), c.requests);
        EXPECT_EQ(static_cast<std::size_t>(page), c.requests);
    }
    Fixture f;
    f.channel->answer = server({});
    f.client->start("2025-06-18", 5);
    int page = 0;
    // The first page has a cursor but no tools at all, and the client must still go on to the
    // second. The number 7 goes back as the string "7".
    f.channel->answer = [&](const Tree& m) {
        return result(m, ++page == 1 ? R"({"nextCursor":7})" : R"({"tools":[]})");
    };
    f.client->listTools();
    EXPECT_EQ((*f.channel->sent().back().message[std::string_view("params")]).jsonString(), R"({"cursor":"7"})");
}

TEST(MCPClientTests, PromptArgumentsAreSortedAndAnErrorAnswerIsThrown)
{
    Fixture f;
    f.channel->answer = server({});
    f.client->start("2025-11-25", 5);
    // Given as b, a and expected as a, b, so the same arguments give the same message text
    // whatever order they were entered in.
    f.client->getPrompt("p", {{"b", "2"}, {"a", "1"}});
    EXPECT_EQ(f.channel->sent().back().message[std::string_view("params")]->jsonString(),
        R"({"name":"p","arguments":{"a":"1","b":"2"}})");

    // An error object in the answer reaches the caller as an MCPError, not as a tool result.
    f.channel->answer = [](const Tree& m) { return error(m, R"({"code":-32602,"message":"Bad"})"); };
    EXPECT_THROW(f.client->callTool("t", Tree::object({})), MCPError);
    f.client->disconnect();
    EXPECT_TRUE(f.channel->closed);
    EXPECT_EQ(f.log.summaries().back(), "closed");
}

// When a session is gone, the client must open a new one and repeat the request by itself, so
// listTools() returns normally and the caller sees nothing of the 404.
TEST(MCPClientTests, AFourOFourOnAStreamableHTTPSessionStartsANewOne)
{
    std::mutex mutex;  // guards sessions and seen
    // Declared before httpServer, so they outlive the handler that refers to them.
    int sessions = 0;
    std::vector<std::string> seen;
    vellumbry::testing::TestHTTPServer httpServer([&](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        // Answered before the body is parsed, as ending a session sends no JSON-RPC message. It
        // isn't added to `seen` either.
        if (exchange.request.method == "DELETE")
            return exchange.respond(200);
        const Tree message = Tree::parseJSON(exchange.request.body);
        const std::string name = method(message);
        const auto session = exchange.request.header("Mcp-Session-Id");
        const std::lock_guard lock(mutex);
        // One entry reads "method session revision", with "-" for a header that is absent, such as
        // "tools/list s-1 2025-11-25".
        seen.push_back(name + " " + session.value_or("-") + " "
            + exchange.request.header("MCP-Protocol-Version").value_or("-"));
        // This 404 comes before any session exists, so it makes the client fall back to
        // initialize.
        if (name == "server/discover")
            return exchange.respond(404);
        if (name == "initialize")
            return exchange.respond(200,
                {{"Content-Type", "application/json"}, {"Mcp-Session-Id", "s-" + std::to_string(++sessions)}},
                result(message, R"({"protocolVersion":"2025-11-25","capabilities":{}})").jsonString());
        if (name == "notifications/initialized")
            return exchange.respond(202);
        // Only the first session counts as lost. After the second initialize `sessions` is 2, and
        // the repeated tools/list gets its empty list.
        if (name == "tools/list" && sessions == 1)
            return exchange.respond(404, {}, "Session not found");
        exchange.respond(200, {{"Content-Type", "application/json"}}, result(message, R"({"tools":[]})").jsonString());
    });
    HTTPClient http;
    MCPTestLog log;
    MCPConnection connection;
    connection.transport = MCPTransport::http;
    PreparedRequest request;
    request.method = "POST";
    request.url = httpServer.url("/mcp");
    connection.http = request;
    const auto client = MCPClient::connect(connection, http, log.sink(), 5);
    EXPECT_TRUE(client->listTools().empty());
    const std::lock_guard lock(mutex);
    // The second initialize must drop the lost session id, or it would be tied to a session the
    // server no longer has. It still carries the revision agreed before, while the first
    // initialize has neither header. From then on the messages use s-2.
    EXPECT_EQ(seen,
        (std::vector<std::string> {"server/discover - 2026-07-28", "initialize - -",
            "notifications/initialized s-1 2025-11-25", "tools/list s-1 2025-11-25", "initialize - 2025-11-25",
            "notifications/initialized s-2 2025-11-25", "tools/list s-2 2025-11-25"}));
}
