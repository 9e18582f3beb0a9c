/*
 * Tests the table that pairs answers with waiting requests, the error texts users see and the
 * replies to requests a server sends. One thread calls wait with an id while another calls
 * deliver; an answer nobody waits for yet is kept as early, so either order works. A wait can also
 * end by timeout, by cancellation or through failAll, whose error stays in the table for later
 * waits.
 */
#include "mcp/MCPRequestMatcher.h"
#include "mcp/MCPTransportError.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace vellumbry;

namespace {

// The id is spliced in as raw JSON, so a string id must bring its own quotes.
Tree answer(const std::string& idJSON, const std::string& tag = "x")
{
    return Tree::parseJSON(R"({"jsonrpc":"2.0","id":)" + idJSON + R"(,"result":{"tag":")" + tag + R"("}})");
}

std::string tagOf(const Tree& message)
{
    return *(*message[std::string_view("result")])[std::string_view("tag")]->stringValue();
}

// Hands back the error so that a test can check both its text and its kind. If nothing is thrown,
// the failure is recorded and a placeholder is returned, which lets the caller carry on.
template <typename F> MCPTransportError transportErrorOf(F&& f)
{
    try {
        f();
    } catch (const MCPTransportError& error) {
        return error;
    }
    ADD_FAILURE() << "no MCPTransportError";
    return MCPTransportError::launch("");
}

}  // namespace

TEST(MCPTransportErrorTests, DescriptionsAreTheUsersSentences)
{
    EXPECT_STREQ(MCPTransportError::timeout("tools/list").what(), "No answer to tools/list in time.");
    EXPECT_STREQ(MCPTransportError::exited("The server isn’t running.").what(), "The server isn’t running.");
    EXPECT_STREQ(MCPTransportError::http(404, "  \n").what(), "The server answered HTTP 404 Not Found.");
    // The quoted body is trimmed and cut to 300 characters, not bytes: 299 letters plus "é" take
    // 301 bytes in UTF-8 and still fit, while each "b" is dropped. detail() keeps the body whole,
    // and a blank body adds nothing after the status.
    const std::string body = "  " + std::string(299, 'a') + "é" + std::string(700, 'b') + "\n";
    EXPECT_EQ(std::string(MCPTransportError::http(500, body).what()),
        "The server answered HTTP 500 Internal Server Error: " + std::string(299, 'a') + "é");
    EXPECT_EQ(MCPTransportError::http(500, body).detail(), body);
}

TEST(MCPPendingTests, AnswersMatchByIdTextWhicheverComesFirst)
{
    MCPPending pending;
    pending.deliver(answer("3", "early"));
    EXPECT_EQ(tagOf(pending.wait("3", 5, "x", CancelToken())), "early");
    EXPECT_EQ(pending.earlyCount(), 0u);

    // The pause lets wait block first in most runs, but the result is the same if the answer wins.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pending.deliver(answer(R"("4")", "string id"));
    });
    // A string id "4" and a number 4 have the same text, so this wait accepts either.
    EXPECT_EQ(tagOf(pending.wait("4", 5, "x", CancelToken())), "string id");
    later.join();

    // Ids that are no usable text never match; 3.0 is not 3.
    pending.deliver(answer("null"));
    pending.deliver(answer("[1]"));
    pending.deliver(answer("5.0"));
    EXPECT_EQ(pending.earlyCount(), 1u);
    EXPECT_EQ(transportErrorOf([&] { pending.wait("5", 0.01, "tools/list", CancelToken()); }).kind(),
        MCPTransportError::Kind::timeout);
}

TEST(MCPPendingTests, ASecondEarlyAnswerReplacesTheFirst)
{
    MCPPending pending;
    // An id has one early slot, so the newer answer wins and the older one is lost.
    pending.deliver(answer("7", "first"));
    pending.deliver(answer("7", "second"));
    EXPECT_EQ(tagOf(pending.wait("7", 5, "x", CancelToken())), "second");
}

TEST(MCPPendingTests, ATimeOutLeavesALateAnswerEarly)
{
    MCPPending pending;
    const auto error = transportErrorOf([&] { pending.wait("1", 0.01, "tools/list", CancelToken()); });
    EXPECT_STREQ(error.what(), "No answer to tools/list in time.");
    // The timed-out wait has left the table, so this answer finds no waiter and is stored like any
    // early one.
    pending.deliver(answer("1"));
    EXPECT_EQ(pending.earlyCount(), 1u);
}

TEST(MCPPendingTests, AFinishedTableStillHandsOutEarlyAnswers)
{
    MCPPending pending;
    pending.deliver(answer("4", "kept"));
    pending.failAll(std::make_exception_ptr(MCPTransportError::exited("gone")));
    // Early answers are looked up before the stored failure, so a reply that arrived just before
    // the server went away isn't lost. Id 5 has none and fails at once with the stored error.
    EXPECT_EQ(tagOf(pending.wait("4", 5, "x", CancelToken())), "kept");
    EXPECT_STREQ(transportErrorOf([&] { pending.wait("5", 5, "x", CancelToken()); }).what(), "gone");
}

TEST(MCPPendingTests, FailAllWakesEveryWaiter)
{
    MCPPending pending;
    std::vector<std::string> texts(3);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&, i] {
            texts[i] = transportErrorOf([&] { pending.wait(std::to_string(i), 30, "x", CancelToken()); }).what();
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pending.failAll(std::make_exception_ptr(MCPTransportError::exited("The server closed the event stream.")));
    for (auto& waiter : waiters)
        waiter.join();
    for (const auto& text : texts)
        EXPECT_EQ(text, "The server closed the event stream.");
}

TEST(MCPPendingTests, CancellingFailsTheWaiterAndRunsTheAction)
{
    MCPPending pending;
    const CancelToken cancel;
    // Atomic because the action may run on the thread that cancels.
    std::atomic<int> actions = 0;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cancel.cancel();
    });
    EXPECT_THROW(pending.wait("1", 30, "x", cancel, [&] { ++actions; }), CancellationError);
    canceller.join();
    EXPECT_EQ(actions, 1);

    // Already cancelled, nothing early, nothing stored: fails at once.
    EXPECT_THROW(pending.wait("2", 30, "x", cancel), CancellationError);
    pending.deliver(answer("2"));
    // The cancelled wait left no entry behind, so the answer counts as early.
    EXPECT_EQ(pending.earlyCount(), 1u);
}

TEST(MCPPendingTests, ServerRequestsGetPingAnsweredAndTheRestRefused)
{
    struct Case {
        const char* request;
        const char* answer;
    };
    // The answer repeats the id with its JSON type, "p1" as a string and 9 as a number. -32601 is
    // JSON-RPC's "method not found"; a method that is no string can't be named, so the message
    // falls back to "this request".
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":"p1","method":"ping"})", R"({"jsonrpc":"2.0","id":"p1","result":{}})"},
        {R"({"jsonrpc":"2.0","id":9,"method":"roots/list"})",
            R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"Vellumbry doesn’t support roots/list"}})"},
        {R"({"jsonrpc":"2.0","id":1,"method":{}})",
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Vellumbry doesn’t support this request"}})"},
    };
    // Both sides are printed by the same writer, so spacing in the literals doesn't matter.
    for (const auto& c : cases)
        EXPECT_EQ(serverRequestAnswer(Tree::parseJSON(c.request)).jsonString(), Tree::parseJSON(c.answer).jsonString())
            << c.request;
}
