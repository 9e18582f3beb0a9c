#include "AppFakes.h"
#include "SocketSession.h"

#include "support/TestWebSocketServer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace vellumbry::app::testing {
namespace {

    // Runs the main loop until the condition holds (or a generous limit passes).
    bool pumpUntil(const std::function<bool()>& condition)
    {
        for (int round = 0; round < 2000 && !condition(); ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }

    PreparedRequest to(const std::string& url)
    {
        PreparedRequest request;
        request.method = "GET";
        request.url = url;
        return request;
    }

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
    session.send("too early");
    EXPECT_TRUE(session.events().empty());

    session.connect(to(server.url()), false, nullptr);
    EXPECT_EQ(session.status(), SocketSession::Status::connecting);
    session.send("still too early");
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::open; }));

    session.send("hello");
    ASSERT_TRUE(pumpUntil([&] { return session.events().size() == 3; }));
    EXPECT_EQ(kinds(session), (std::vector<Kind> { Kind::connected, Kind::sent, Kind::received }));
    EXPECT_EQ(session.events()[2].text, "hello");

    session.clearEvents();
    EXPECT_EQ(session.status(), SocketSession::Status::open);
    session.close();
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::closed; }));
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
        vellumbry::testing::TestWebSocketServer gone;
        url = gone.url();
    }
    SocketSession session;
    session.connect(to(url), false, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return session.status() == SocketSession::Status::closed; }));
    ASSERT_TRUE(session.error());
    EXPECT_EQ(session.events().back().kind, Kind::error);
    EXPECT_EQ(session.events().back().text, *session.error());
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
    SocketSession& ofA = model->socketSession("ws.yml", *a);
    SocketSession& ofB = model->socketSession("ws.yml", *b);
    ofA.connect(to(server.url()), false, nullptr);
    ofB.connect(to(server.url()), false, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        return ofA.status() == SocketSession::Status::open && ofB.status() == SocketSession::Status::open;
    }));
    const UUID idOfB = b->id();
    model->closeWorkspace(*b);
    EXPECT_EQ(model->workspace(idOfB), nullptr);
    EXPECT_TRUE(model->hasSocketSession("ws.yml", *a));
    EXPECT_EQ(ofA.status(), SocketSession::Status::open);
}

}  // namespace vellumbry::app::testing
