/*
 * Runs WebSocket connections against local servers and reads what happened from the connection's
 * event queue. A connection reports that it is connected, then a "sent" event for each message of
 * its own and a "received" one for each from the server, and at most one final event, closed or
 * error, after which the queue ends. The tests take events strictly in that order, so one that
 * isn't checked still has to be taken. One server behaves well and obeys text commands; the other
 * plays back raw bytes to provoke protocol errors, stalls and bad handshakes.
 */
#include "transport/WebSocketConnection.h"

#include "pipeline/SendFailure.h"

#include "model/DecodeError.h"
#include "transport/URLError.h"

#include "support/HostileWebSocketServer.h"
#include "support/TestCertificates.h"
#include "support/TestWebSocketServer.h"

#include <gtest/gtest.h>

#include <future>

namespace vellumbry {
namespace {

using testing::HostileWebSocketServer;
using testing::TestIdentity;
using testing::TestWebSocketServer;
using namespace std::chrono_literals;
using Kind = WSEvent::Kind;

// Builds the handshake request directly, with a time-out in seconds that tests about timing
// replace.
PreparedRequest socketRequest(std::string url, std::vector<Header> headers = {})
{
    PreparedRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.timeout = 20;
    return request;
}

// The next event, failing the test rather than waiting for ever.
WSEvent next(WebSocketConnection& connection)
{
    // Events come from the connection's own thread, so the queue is waited on, with a limit.
    auto event = connection.events().next(20s);
    if (!event) {
        ADD_FAILURE() << "no event came";
        // The filler has a text no test expects, so the comparison that follows fails too instead
        // of reading an empty optional.
        return WSEvent(Kind::error, "<no event>");
    }
    return *event;
}

// Joins kind and text so that a single comparison checks both, for example "closed Closed (1000)".
std::string describe(const WSEvent& event) { return std::string(WSEvent::kindText(event.kind)) + " " + event.text; }

TEST(WebSocketConnection, SendsAndReceivesTextAndBinaryFrames)
{
    TestWebSocketServer server;
    // The second argument says whether a self-signed certificate is accepted; it plays no part on
    // a plain connection.
    WebSocketConnection connection(socketRequest(server.url("/echo?x=1")), false);
    connection.connect();
    EXPECT_EQ(describe(next(connection)), "connected Connected");

    connection.sendText("hello");
    // The message's own "sent" event is queued before the server's echo.
    EXPECT_EQ(describe(next(connection)), "sent hello");
    EXPECT_EQ(describe(next(connection)), "received hello");

    connection.sendText("binary:68c3a9");  // "hé" as UTF-8
    // The "binary:" prefix sends the hex digits as bytes in a binary frame, while the "sent" event
    // keeps the text as it was typed.
    EXPECT_EQ(describe(next(connection)), "sent binary:68c3a9");
    const auto utf8 = next(connection);
    // A binary frame whose bytes are valid UTF-8 is shown as text; only the flag tells that it was
    // binary.
    EXPECT_EQ(utf8.text, "h\xC3\xA9");
    EXPECT_TRUE(utf8.isBinary);

    connection.sendText("binary:ff00");
    next(connection);
    const auto raw = next(connection);
    // FF 00 isn't UTF-8, so the event carries the bytes in Base64: "/wA=".
    EXPECT_EQ(raw.text, "/wA=");
    EXPECT_TRUE(raw.isBinary);

    connection.sendData(std::string("\x01\xFF", 2));
    const auto sent = next(connection);
    // Raw data has no typed text to show, so even the "sent" event uses Base64: 01 FF becomes
    // "Af8=".
    EXPECT_EQ(sent.text, "Af8=");
    EXPECT_TRUE(sent.isBinary);
    EXPECT_TRUE(next(connection).isBinary);

    connection.close();
    EXPECT_EQ(describe(next(connection)), "closed Closed (1000)");
    EXPECT_EQ(connection.events().next(5s), std::nullopt);
    // An empty result could also mean that the wait ran out. This tells the two apart.
    EXPECT_TRUE(connection.events().ended());
}

TEST(WebSocketConnection, ServerCloseIsTheFinalEventWithCodeAndReason)
{
    TestWebSocketServer server;
    // The server takes these texts as orders to close with the given code and reason. Without a
    // reason the event's text ends after the code.
    for (const auto& [command, expected] : std::vector<std::pair<std::string, std::string>> {
             { "close:1001:going away", "closed Closed (1001): going away" }, { "close:4000", "closed Closed (4000)" } }) {
        WebSocketConnection connection(socketRequest(server.url()), false);
        connection.connect();
        next(connection);
        connection.sendText(command);
        // The order to close is an ordinary message and has its own "sent" event before the final
        // one.
        next(connection);  // sent
        EXPECT_EQ(describe(next(connection)), expected);
        connection.close();  // after the end: no second final event
        EXPECT_EQ(connection.events().next(2s), std::nullopt);
    }
}

TEST(WebSocketConnection, ReportsTheChosenSubprotocol)
{
    TestWebSocketServer server({ .subprotocol = "chat.v2" });
    // The client offers two protocols and the server picks the second, so the name in the event
    // must come from the server's answer, not from the start of the offer.
    WebSocketConnection offering(socketRequest(server.url(), { { "Sec-WebSocket-Protocol", "chat.v1, chat.v2" } }), false);
    offering.connect();
    EXPECT_EQ(describe(next(offering)), "connected Connected (chat.v2)");
}

TEST(WebSocketConnection, SendsEveryHeaderButAccept)
{
    TestWebSocketServer server;
    // Accept comes in three spellings, to show that it is left out whatever its case. The repeated
    // X-Token shows what happens to a name that occurs twice.
    WebSocketConnection connection(socketRequest(server.url(),
                                       { { "Accept", "a" }, { "X-Token", "1" }, { "ACCEPT", "b" }, { "X-Token", "2" },
                                           { "accept", "c" }, { "X-Other", "o" } }),
        false);
    connection.connect();
    next(connection);
    const auto handshakes = server.handshakes();
    // Stops the test if there was no handshake, since the first one is read below.
    ASSERT_EQ(handshakes.size(), 1u);
    std::vector<std::pair<std::string, std::string>> custom;
    for (const auto& [name, value] : handshakes[0]) {
        EXPECT_NE(name == "Accept" || name == "ACCEPT" || name == "accept", true) << name;
        if (name.rfind("X-", 0) == 0)
            custom.emplace_back(name, value);
    }
    // The two X-Token values reach the server joined as "1, 2", in the place of the first. Other
    // headers keep their order.
    EXPECT_EQ(custom, (std::vector<std::pair<std::string, std::string>> { { "X-Token", "1, 2" }, { "X-Other", "o" } }));
}

TEST(WebSocketConnection, CloseBeforeConnectGivesNoEventAndEndsIt)
{
    WebSocketConnection connection(socketRequest("ws://127.0.0.1:9/"), false);
    connection.close();
    // Closing first is final: connecting afterwards does nothing, and sending is silently ignored
    // instead of throwing.
    connection.connect();
    connection.sendText("nothing");
    EXPECT_EQ(connection.events().next(100ms), std::nullopt);
}

TEST(WebSocketConnection, FailuresEndTheStreamWithOneErrorEvent)
{
    int closedPort = 0;
    {
        // Started only to get a port number and destroyed at the end of this block, so that
        // nothing listens there when the client connects.
        TestWebSocketServer gone;
        closedPort = gone.port();
    }
    WebSocketConnection refused(socketRequest("ws://127.0.0.1:" + std::to_string(closedPort) + "/"), false, nullptr,
        [](const std::exception& error) {
            // The handler passed to the connection turns the failure into the error event's text.
            // It answers "refused" only for the expected code and otherwise gives the real
            // message, which then shows up in the failed comparison.
            const auto* url = dynamic_cast<const URLError*>(&error);
            return url && url->code() == URLError::Code::cannotConnectToHost ? std::string("refused") : error.what();
        });
    refused.connect();
    EXPECT_EQ(describe(next(refused)), "error refused");
    EXPECT_EQ(refused.events().next(2s), std::nullopt);
    // After a failure, sending throws instead of dropping the message unseen.
    EXPECT_THROW(refused.sendText("late"), URLError);
}

TEST(WebSocketConnection, AServerThatBreaksTheProtocolIsFailedAtOnce)
{
    using Server = HostileWebSocketServer;
    // In two rows C3 announces a second byte that 28 can't be, which breaks UTF-8. 0x82 0x7F
    // starts a binary frame with an eight-byte length, and 0x40 followed by seven zeros is 2^62:
    // the size must be refused from the header, as no payload ever comes. 0xF1 is a final text
    // frame with all three reserved bits set. The close codes differ accordingly: 1007 for bad
    // text, 1009 for too much data and 1002 for a broken protocol.
    const struct {
        const char* name;
        std::string frames;
        std::string error;
        int closeCode;
    } cases[] = {
        { "a text frame that is not UTF-8", Server::frame(0x1, "ok \xC3\x28"),
            "The server sent a text message that isn’t valid UTF-8, so Vellumbry closed the connection.", 1007 },
        { "a close reason that is not UTF-8", Server::frame(0x8, "\x03\xE9\xC3\x28"),
            "The server’s close frame broke the WebSocket protocol (its reason isn’t valid UTF-8, or its code isn’t "
            "allowed), so Vellumbry closed the connection.",
            1002 },
        { "a frame that announces 2^62 bytes", std::string("\x82\x7F\x40\0\0\0\0\0\0\0", 10),
            "The server sent a message larger than 16 MiB, so Vellumbry closed the connection.", 1009 },
        { "a frame with reserved bits set", std::string("\xF1\x01x", 3),
            "The server broke the WebSocket protocol, so Vellumbry closed the connection.", 1002 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // After a good message the server goes quiet and never closes: only the client's failing
        // the connection ends it, well within the time-out.
        Server server(Server::frame(0x1, "hello") + row.frames);
        auto request = socketRequest(server.url());
        // Far longer than any wait in this test, so a connection that only ended by its time-out
        // would fail it.
        request.timeout = 300;
        WebSocketConnection connection(request, false);
        connection.connect();
        EXPECT_EQ(describe(next(connection)), "connected Connected");
        EXPECT_EQ(describe(next(connection)), "received hello");
        EXPECT_EQ(describe(next(connection)), "error " + row.error);
        EXPECT_EQ(connection.events().next(2s), std::nullopt);
        EXPECT_TRUE(connection.events().ended());

        // Returns the client's frames once the client has closed the socket, or nothing if it
        // hasn't within the limit.
        const auto frames = server.framesOnceClosed(20s);
        ASSERT_TRUE(frames) << "the client kept the connection open";
        // The client sent no messages, so its close frame must be the only one, with the code that
        // fits the error.
        ASSERT_EQ(frames->size(), 1u);
        EXPECT_EQ(frames->front().closeCode(), row.closeCode);
    }
}

TEST(WebSocketConnection, EveryCloseEndsWithinTheTimeOut)
{
    using Server = HostileWebSocketServer;
    // 0x82 0x7E starts a binary frame with a two-byte length; 0x10 0x00 promises 4096 bytes and
    // only two follow, so the client is stuck inside a frame when it closes. In the last row 0x03
    // 0xE9 is the code 1001, and the literal is split there because the b of "bye" would be read
    // as a hex digit.
    const struct {
        const char* name;
        std::string frames;
        bool closeFromHere;
        std::string finalEvent;
    } cases[] = {
        { "a server that answers no close", Server::frame(0x1, "hello"), true, "closed Closed (1000)" },
        { "a server that stops inside a frame", Server::frame(0x1, "hello") + std::string("\x82\x7E\x10\x00xx", 6),
            true, "closed Closed (1000)" },
        // The server starts the closing handshake but never hangs up.
        { "a server that closes but keeps the connection",
            Server::frame(0x1, "hello")
                + Server::frame(0x8,
                    "\x03\xE9"
                    "bye"),
            false, "closed Closed (1001): bye" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Server server(row.frames);
        auto request = socketRequest(server.url());
        // Short, because in these rows the server never finishes the close and the client has to
        // give up by itself.
        request.timeout = 1;
        // Held by a pointer so that it can be destroyed on another thread below, with a limit on
        // how long that may take.
        auto connection = std::make_unique<WebSocketConnection>(request, false);
        connection->connect();
        EXPECT_EQ(describe(next(*connection)), "connected Connected");
        EXPECT_EQ(describe(next(*connection)), "received hello");
        if (row.closeFromHere)
            connection->close();
        // The user's close still reports 1000 though the server never answered it; a close begun
        // by the server reports the server's code and reason.
        EXPECT_EQ(describe(next(*connection)), row.finalEvent);
        // Going waits for the connection's thread, which a close that never ends would keep.
        auto gone = std::async(std::launch::async, [&] { connection.reset(); });
        ASSERT_EQ(gone.wait_for(20s), std::future_status::ready);
        EXPECT_TRUE(server.framesOnceClosed(20s));
    }
}

// A handshake that ends without a connection, on an answer that can't be used or by a close
// while the server has not answered, lets go of everything at once: the socket is closed (the
// server sees it) and the connection's thread ends, long before the time-out. The error says
// what was wrong with the answer.
TEST(WebSocketConnection, AHandshakeThatFailsLetsGoAtOnceAndSaysWhatWasWrong)
{
    using Server = HostileWebSocketServer;
    // Everything a good answer has except the accept header and the final blank line, which the
    // rows add or leave out.
    const std::string upgrade = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    const struct {
        const char* name;
        std::string answer;
        std::string finalEvent;
    } cases[] = {
        { "a wrong Sec-WebSocket-Accept", upgrade + "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n",
            "error The server’s answer couldn’t be used: its Sec-WebSocket-Accept header doesn’t match the key "
            "Vellumbry sent." },
        { "no Sec-WebSocket-Accept", upgrade + "\r\n",
            "error The server’s answer couldn’t be used: it has no Sec-WebSocket-Accept header." },
        { "another Upgrade",
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: x\r\n\r\n",
            "error The server’s answer couldn’t be used: its Upgrade header doesn’t say “websocket”." },
        { "a status other than 101", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
            "error The server’s answer couldn’t be used: its status is 404, not 101 Switching Protocols." },
        { "no HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n\r\n",
            "error The server’s answer was malformed, so it couldn’t be read." },
        // The server reads the handshake and never answers; the user closes meanwhile.
        { "no answer, then close()", "", "closed Closed (1000)" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The first argument holds frames to send after the handshake, of which there are none;
        // the second replaces the server's answer to it.
        Server server("", row.answer);
        auto request = socketRequest(server.url());
        // Longer than the waits of 10 seconds below, so the time-out can't be what closes the
        // socket or ends the thread.
        request.timeout = 60;
        auto connection = std::make_unique<WebSocketConnection>(
            request, false, nullptr, [](const std::exception& error) { return SendFailure::message(error); });
        connection->connect();
        // An empty answer marks the row in which the server stays silent and the user closes.
        if (row.answer.empty()) {
            // Closed once the server holds the handshake, whose time-out then runs.
            ASSERT_TRUE(server.handshakeRead(10s));
            connection->close();
        }
        EXPECT_EQ(describe(next(*connection)), row.finalEvent);
        EXPECT_TRUE(server.framesOnceClosed(10s)) << "the socket was kept open";
        // Going waits for the connection's thread, which the handshake's timer would keep.
        auto gone = std::async(std::launch::async, [&] { connection.reset(); });
        EXPECT_EQ(gone.wait_for(10s), std::future_status::ready) << "the connection's thread went on";
    }
}

class WebSocketTLS : public ::testing::Test {
protected:
    // Names both the host and the address the tests use, so that a refusal can only be about trust
    // and not about a name that doesn't match. GoogleTest makes a new fixture, and so a new
    // identity, for each test.
    TestIdentity serverIdentity { { .commonName = "localhost", .dnsNames = { "localhost" },
        .ipAddresses = { "127.0.0.1" } } };
};

TEST_F(WebSocketTLS, SelfSignedIsAcceptedOnlyWhileAllowedOnALocalHost)
{
    TestWebSocketServer server({ .certificatePEM = serverIdentity.certificatePEM(), .keyPEM = serverIdentity.keyPEM() });

    // Self-signed certificates are not allowed here, so the connection must fail. The handler
    // shortens any certificate failure to "untrusted" and lets other errors show their own text.
    WebSocketConnection strict(socketRequest(server.url("/", "localhost")), false, nullptr, [](const std::exception& e) {
        const auto* error = dynamic_cast<const URLError*>(&e);
        return error && error->isCertificateFailure() ? std::string("untrusted") : e.what();
    });
    strict.connect();
    EXPECT_EQ(describe(next(strict)), "error untrusted");

    // The same server and host with only the permission changed, so nothing else can explain the
    // different result.
    WebSocketConnection allowed(socketRequest(server.url("/", "localhost")), true);
    allowed.connect();
    EXPECT_EQ(describe(next(allowed)), "connected Connected");
    allowed.sendText("over tls");
    next(allowed);
    EXPECT_EQ(describe(next(allowed)), "received over tls");
}

TEST_F(WebSocketTLS, OffersTheProvidersCertificateWhenTheServerAsks)
{
    // The server asks for a certificate but goes on without one, which lets both hosts below
    // connect and ask who they are.
    TestWebSocketServer server({ .certificatePEM = serverIdentity.certificatePEM(),
        .keyPEM = serverIdentity.keyPEM(),
        .requestClientCertificate = true });
    auto vault = std::make_shared<MemoryCertificateVault>();
    ClientCertificate certificate;
    certificate.hosts = { "127.0.0.1" };
    // The vault keeps the identity under the certificate's id, and the provider is given the same
    // certificate and vault, so the id has to match.
    vault->store(TestIdentity({ .commonName = "Socket Client" }).pkcs12("pw"), "pw", certificate.id);
    auto provider = std::make_shared<ClientCertificateProvider>(std::vector { certificate }, vault);

    for (const auto& [host, expected] :
        std::vector<std::pair<std::string, std::string>> { { "127.0.0.1", "Socket Client" }, { "localhost", "" } }) {
        WebSocketConnection connection(socketRequest(server.url("/", host)), true, provider);
        connection.connect();
        ASSERT_EQ(next(connection).kind, Kind::connected) << host;
        connection.sendText("whoami");
        next(connection);
        EXPECT_EQ(next(connection).text, expected) << host;
    }
}

// Without a certificate for the host, a server that requires one ends the handshake: the error
// says so, and where to add one.
TEST_F(WebSocketTLS, AServerThatRequiresACertificateSaysSo)
{
    // Requiring a certificate, unlike requesting one above, makes the handshake fail without it.
    TestWebSocketServer server({ .certificatePEM = serverIdentity.certificatePEM(),
        .keyPEM = serverIdentity.keyPEM(),
        .requireClientCertificate = true });
    // Self-signed certificates are allowed, so the missing client certificate is the only reason
    // left to fail. The messages come from the same function that words send failures, as its text
    // is what is checked.
    WebSocketConnection connection(socketRequest(server.url("/", "localhost")), true, nullptr,
        [](const std::exception& error) { return SendFailure::message(error); });
    connection.connect();
    EXPECT_EQ(describe(next(connection)),
        "error The server asked for a client certificate, and none is chosen for \u201Clocalhost\u201D. Add one in "
        "Settings \u25B8 Client Certificates.");
}

TEST(WSEvent, CodingKeepsEveryFieldAndRejectsUnknownKinds)
{
    WSEvent event(Kind::received, "payload", true);
    // A fixed time in whole seconds, so no fraction can get lost on the way through the tree and
    // upset the comparison.
    event.date = WSEvent::Clock::time_point(std::chrono::seconds(1'000'000'000));
    const Tree tree = event.toTree();
    EXPECT_EQ(*tree["kind"]->stringValue(), "received");
    EXPECT_EQ(WSEvent::fromTree(tree), event);

    Tree unknown = tree;
    // A kind that isn't known must be refused rather than mapped to some default.
    unknown.setValue(Tree::string("opened"), "kind");
    EXPECT_THROW(WSEvent::fromTree(unknown), DecodeError);
    Tree missing = tree;
    // Even a flag has to be written out; its absence isn't taken as false.
    missing.setValue(std::nullopt, "isBinary");
    EXPECT_THROW(WSEvent::fromTree(missing), DecodeError);
}

}  // namespace
}  // namespace vellumbry
