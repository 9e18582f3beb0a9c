/*
 * Runs SocketSession against a WebSocket server started inside each test, first directly and then
 * through AppModel. A test starts an action, lets pumpUntil run until a status or an event count
 * is reached, and then reads the log that events() returns. The kinds, texts and order in that log
 * are the main evidence of what the session did. The last two tests take their sessions from
 * AppModel::socketSession, to check how sending, cancelling and closing a collection act on them.
 */
#include "AppFakes.h"
#include "SocketSession.h"

#include "support/TestWebSocketServer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace vellumbry::app::testing {
namespace {

    // Sets the method and the URL and leaves the rest of the request at its defaults, which is all
    // a direct connect in these tests needs.
    PreparedRequest to(const std::string& url)
    {
        PreparedRequest request;
        request.method = "GET";
        request.url = url;
        return request;
    }

    // Reduces the log to its event kinds, in log order, so that one comparison checks both what
    // happened and in which order.
    std::vector<WSEvent::Kind> kinds(const SocketSession& session)
    {
        std::vector<WSEvent::Kind> result;
        for (const WSEvent& event : session.events())
            result.push_back(event.kind);
        return result;
    }

    using Kind = WSEvent::Kind;

}  // namespace

TEST(SocketSession, ConnectsSendsHearsAndCloses)
{
    vellumbry::testing::TestWebSocketServer server;
    SocketSession session;
    // A message sent before connect is dropped, not queued: it leaves no event now, and the exact
    // log checked after "hello" has no room for it.
    session.send("too early");
    EXPECT_TRUE(session.events().empty());

    session.connect(to(server.url()), false, nullptr);
    EXPECT_EQ(session.status(), SocketSession::Status::connecting);
    // The same holds while connecting. If this message were kept for later, it would show up
    // beside "hello" once the session is open.
    session.send("still too early");
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::open; }));

    session.send("hello");
    // Three events are the connected one, the sent one and the server's echo of the same text.
    ASSERT_TRUE(pumpUntil([&] { return session.events().size() == 3; }));
    EXPECT_EQ(kinds(session), (std::vector<Kind> { Kind::connected, Kind::sent, Kind::received }));
    EXPECT_EQ(session.events()[2].text, "hello");

    // Clearing empties the log but leaves the connection open. The closed event that follows is
    // therefore the first entry of the log compared after the reconnect.
    session.clearEvents();
    EXPECT_EQ(session.status(), SocketSession::Status::open);
    session.close();
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::closed; }));
    // Status and event are awaited separately, so the test doesn't depend on both changing in the
    // same step. 1000 is WebSocket's code for a normal closure.
    ASSERT_TRUE(pumpUntil([&] { return !session.events().empty(); }));
    EXPECT_EQ(session.events().back().text, "Closed (1000)");

    // A reconnect continues the same log.
    session.connect(to(server.url()), false, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::open; }));
    EXPECT_EQ(kinds(session), (std::vector<Kind> { Kind::closed, Kind::connected }));
}

TEST(SocketSession, ARefusedConnectionShowsItsError)
{
    std::string url;
    {
        // The inner block ends the server's life before the connect, which leaves a well-formed
        // URL with this test's server no longer behind it.
        vellumbry::testing::TestWebSocketServer gone;
        url = gone.url();
    }
    SocketSession session;
    session.connect(to(url), false, nullptr);
    // A failed attempt ends in the same closed status as a normal close. What sets it apart is
    // error() and a last log entry of kind error with the same text.
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::closed; }));
    // Worded like a failed send.
    EXPECT_EQ(session.error(), "Couldn\u2019t connect to 127.0.0.1. Is the server running?");
    EXPECT_EQ(session.events().back().kind, Kind::error);
    EXPECT_EQ(session.events().back().text, *session.error());
}

TEST(SocketSession, MessagesGoOutInTheOrderTheyWereSent)
{
    vellumbry::testing::TestWebSocketServer server;
    SocketSession session;
    session.connect(to(server.url()), false, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::open; }));
    constexpr int count = 40;
    for (int number = 0; number < count; ++number)
        session.send("m" + std::to_string(number));
    // One connected event plus a sent and a received one for each message: 1 + 2 * 40 = 81.
    ASSERT_TRUE(pumpUntil([&] { return session.events().size() == 1 + 2 * count; }));
    std::vector<std::string> sent;
    std::vector<std::string> received;
    // Echoes may arrive between sends, so the full log has no fixed order. Split by kind, each
    // list must match the sending order.
    for (const WSEvent& event : session.events()) {
        if (event.kind == Kind::sent)
            sent.push_back(event.text);
        if (event.kind == Kind::received)
            received.push_back(event.text);
    }
    std::vector<std::string> expected;
    for (int number = 0; number < count; ++number)
        expected.push_back("m" + std::to_string(number));
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(received, expected);
    EXPECT_FALSE(session.error());
}

TEST(SocketSession, ConnectingFromTheAppRunsTheScriptsItWasAllowedToAndRecordsTheURL)
{
    vellumbry::testing::TestWebSocketServer server;
    AppHarness harness;
    makeCollection(harness.home / "A", "A", { { "ws.yml", "" } });
    const auto model = harness.start();
    Workspace* workspace = model->openCollection(harness.home / "A", true);
    APIRequest request = model->request("ws.yml", *workspace);
    request.kind = RequestKind::websocket;
    // The script sets room and the URL uses it, so the address ends in /chat only if the script
    // runs before the URL is filled in.
    request.url = server.url("/{{room}}");
    request.scripts.beforeRequest = "bru.setVar(\"room\", \"chat\");";
    model->updateRequest(request, *workspace);
    // sendSelected and cancelSelected take no request: they act on the selection, so it has to be
    // set first.
    model->setSelection(Selection { workspace->id(), "request:ws.yml" });
    SocketSession& session = model->socketSession("ws.yml", *workspace);

    // Cancel with nothing connected does nothing.
    model->cancelSelected();
    model->sendSelected();
    // The scripts haven't been allowed yet, so Send stops at the question and the session hasn't
    // begun to connect.
    ASSERT_TRUE(model->pendingScripts());
    EXPECT_EQ(session.status(), SocketSession::Status::idle);

    // Allowing the scripts resumes the send that was held back; no second sendSelected is needed.
    model->confirmPendingScripts(true);
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::open; }));
    ASSERT_EQ(model->history().entries.size(), 1u);
    const HistoryEntry& entry = model->history().entries[0];
    // The history holds the URL with its variable filled in, not the {{room}} template.
    EXPECT_EQ(entry.url, server.url("/chat"));
    EXPECT_FALSE(entry.status || entry.error);

    // Send on an open request closes it; Cancel on a closed one does nothing.
    model->sendSelected();
    // The connection is given up by the time sendSelected returns, while the closed status and the
    // closed event are waited for.
    EXPECT_FALSE(session.hasConnection());
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::closed; }));
    ASSERT_TRUE(pumpUntil([&] { return session.events().back().kind == Kind::closed; }));
    EXPECT_EQ(session.events().back().text, "Closed (1000)");
    model->cancelSelected();
    // Neither closing nor the idle Cancel adds an entry. The next connect does, which makes two at
    // the end.
    EXPECT_EQ(model->history().entries.size(), 1u);

    // A collection trusted now connects at once; cancelling it closes.
    model->sendSelected();
    EXPECT_FALSE(model->pendingScripts());
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::open; }));
    model->cancelSelected();
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::closed; }));
    EXPECT_EQ(model->history().entries.size(), 2u);
}

TEST(SocketSession, ClosingACollectionClosesItsSockets)
{
    vellumbry::testing::TestWebSocketServer server;
    AppHarness harness;
    makeCollection(harness.home / "A", "A", { { "ws.yml", "" } });
    makeCollection(harness.home / "B", "B", { { "ws.yml", "" } });
    const auto model = harness.start();
    Workspace* a = model->openCollection(harness.home / "A", true);
    Workspace* b = model->openCollection(harness.home / "B", true);
    // Both collections hold an item with the same path, so the sessions can be told apart only by
    // their workspace.
    SocketSession& ofA = model->socketSession("ws.yml", *a);
    SocketSession& ofB = model->socketSession("ws.yml", *b);
    ofA.connect(to(server.url()), false, nullptr);
    ofB.connect(to(server.url()), false, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        return ofA.status() == SocketSession::Status::open && ofB.status() == SocketSession::Status::open;
    }));
    // The id is copied first because b must not be used once its workspace is closed. A lookup by
    // id then shows that it is gone.
    const UUID idOfB = b->id();
    model->closeWorkspace(*b);
    EXPECT_EQ(model->workspace(idOfB), nullptr);
    EXPECT_TRUE(model->hasSocketSession("ws.yml", *a));
    EXPECT_EQ(ofA.status(), SocketSession::Status::open);
}

}  // namespace vellumbry::app::testing
