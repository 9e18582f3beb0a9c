/*
 * Follows a request from send to what remains of it: the questions asked before it goes out, the
 * live events and outcome in its RunState, the masked entry in the history, and the rate limits.
 * One fixture sends to a port that doesn't answer, one to a loopback server that picks its answer
 * by path, and one to a server that returns the body it got. A send only starts the work, so a
 * test has to pump events until the state stops running before it reads the outcome. Each send has
 * a token, which keeps late results of an older one out.
 */
#include "AppFakes.h"

#include "base/UTF8.h"
#include "building/TextRules.h"
#include "building/URLText.h"
#include "support/TestHTTPServer.h"

#include <fmt/format.h>

#include <QCoreApplication>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace vellumbry::app::testing {
namespace {

    // A collection that isn't trusted, with one request that has a test script. The members are
    // declared so that the model ends before the harness.
    struct SendingFixture : ::testing::Test {
        AppHarness harness;
        std::unique_ptr<AppModel> model;
        Workspace* workspace = nullptr;

        void SetUp() override
        {
            // Port 1 on the loopback answers nothing: every send fails on the wire, at once.
            makeCollection(harness.home / "api", "API", { { "a.yml", "http://127.0.0.1:1/x" } });
            model = harness.start();
            workspace = model->openCollection(harness.home / "api", true);
            APIRequest request = model->request("a.yml", *workspace);
            // The script is what makes a send raise the question; without it the request would go
            // straight out.
            request.scripts.tests = "test(\"ok\", () => {});";
            model->updateRequest(request, *workspace);
            // Commits the edit, so that no save is left waiting while a test sends.
            model->saveAll();
        }
    };

    // Handles events for a fixed number of rounds. It serves to show that nothing more happens,
    // where there is no condition that pumpUntil could wait for. Each round sleeps 5 ms, so 40
    // rounds take at least 200 ms.
    void pumpFor(int rounds)
    {
        for (int round = 0; round < rounds; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Sets the three fields that the tests differ in and leaves the others of a Variable at their
    // defaults.
    Variable variable(std::string name, std::string value, bool secret = false)
    {
        Variable row;
        row.name = std::move(name);
        row.value = std::move(value);
        row.secret = secret;
        return row;
    }

    // What a command prints on its standard output, and whether it ended well.
    std::string outputOf(const std::string& command, bool& succeeded)
    {
        std::array<char, 4096> buffer {};
        // Standard input is taken from /dev/null, so that a tool which reads its input when it
        // isn't a terminal finds the end at once and doesn't wait or send something else.
        FILE* pipe = popen((command + " </dev/null").c_str(), "r");
        succeeded = pipe != nullptr;
        std::string output;
        if (!pipe)
            return output;
        // fread returns fewer bytes than asked for at the end and then 0. The bytes are appended
        // by count, since the buffer has no terminating zero.
        for (std::size_t read = 0; (read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            output.append(buffer.data(), read);
        // pclose gives the command's wait status, which is 0 only if it exited normally with code
        // 0. Output alone doesn't prove that.
        succeeded = pclose(pipe) == 0;
        return output;
    }

    // Reduces the events to their data, in order, so that a test can compare them with a plain
    // list of strings.
    std::vector<std::string> eventData(const KeptEvents& events)
    {
        std::vector<std::string> data;
        for (const SSEEvent& event : events)
            data.push_back(event.data);
        return data;
    }

    using Exchange = vellumbry::testing::TestHTTPServer::Exchange;

    // A JSON string's text as PHP's json_encode writes it ("/" as "\/", and every character past
    // ASCII as a "\u" escape), or as Python's json.dumps does (the same, "/" as it is).
    std::string jsonString(std::string_view text, bool php)
    {
        std::string out = "\"";
        for (std::size_t offset = 0; offset < text.size();) {
            // nextCodePoint moves the offset past the character, so its start is kept here to copy
            // the original bytes when nothing has to be escaped.
            const std::size_t start = offset;
            const char32_t c = nextCodePoint(text, offset);
            if (c == '"' || c == '\\')
                out += std::string("\\") + static_cast<char>(c);
            else if (c == '/' && php)
                out += "\\/";
            else if (c < 0x20 || c >= 0x80)
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
            else
                out += text.substr(start, offset - start);
        }
        return out + "\"";
    }

    // What an echoing server written in PHP or Python sends back: the query's items decoded, the
    // query again with "+" for spaces, and the Authorization header.
    std::string jsonEcho(const vellumbry::testing::TestHTTPServer::Request& request, bool php)
    {
        const std::size_t mark = request.target.find('?');
        // Without a question mark the query is empty, so the echo has no items. The names and
        // values come back decoded, as a server's framework would hand them to a page.
        const auto items = URLText::queryItems(mark == std::string::npos ? "" : request.target.substr(mark + 1));
        std::string args;
        std::string query;
        for (const auto& item : items) {
            args += (args.empty() ? "" : ",") + jsonString(item.name, php) + ":" + jsonString(item.value, php);
            // The value is decoded and only its spaces are written as "+". A secret with spaces
            // thus returns in a third form, neither as typed nor percent-encoded.
            query += (query.empty() ? "" : "&") + item.name + "=" + text::replacingAll(item.value, " ", "+");
        }
        return "{\"args\":{" + args + "},\"query\":" + jsonString(query, php)
            + ",\"authorization\":" + jsonString(request.header("Authorization").value_or(""), php) + "}";
    }

    // Text escaped for an HTML page as common escapers write it: "python" as html.escape
    // ("&#x27;" for the apostrophe), "php" as htmlspecialchars with ENT_QUOTES ("&#039;"),
    // "decimal" and "hex" every character but letters, digits and spaces as a numeric reference.
    std::string htmlEscaped(std::string_view text, std::string_view style)
    {
        std::string out;
        for (std::size_t offset = 0; offset < text.size();) {
            const std::size_t start = offset;
            const char32_t c = nextCodePoint(text, offset);
            // Only the two numeric styles use this. Letters, digits and spaces pass through them
            // unchanged.
            const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
            // The numeric styles are asked first because they also cover the characters that have
            // a named form: "&" is "&#38;" in decimal and "&#x26;" in hex, but "&amp;" in the
            // other two. In those, characters past ASCII reach the last branch and keep their
            // bytes.
            if (style == "decimal" && !kept)
                out += fmt::format("&#{};", static_cast<unsigned>(c));
            else if (style == "hex" && !kept)
                out += fmt::format("&#x{:X};", static_cast<unsigned>(c));
            else if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if (c == '"')
                out += "&quot;";
            else if (c == '\'')
                out += style == "php" ? "&#039;" : "&#x27;";
            else
                out += text.substr(start, offset - start);
        }
        return out;
    }

    // An error page that echoes the query's "api_key" and the Authorization header HTML-escaped.
    std::string htmlEcho(const vellumbry::testing::TestHTTPServer::Request& request, std::string_view style)
    {
        const std::size_t mark = request.target.find('?');
        std::string key;
        // The value is compared by its decoded name and kept decoded, so the page escapes the real
        // characters and not their percent-encoding. With several items of that name the last one
        // counts.
        for (const auto& item : URLText::queryItems(mark == std::string::npos ? "" : request.target.substr(mark + 1))) {
            if (item.name == "api_key")
                key = item.value;
        }
        return "<html><body><p>Unknown key: " + htmlEscaped(key, style) + "</p><p>Sent with "
            + htmlEscaped(request.header("Authorization").value_or(""), style) + "</p></body></html>";
    }

    // A collection whose requests reach a server on the loopback:
    // "/echo" answers with the request target and a rate limit of 42 of 60 left;
    // "/headers" echoes the Authorization header in its body and in X-Echo;
    // "/php" and "/python" echo the query and the Authorization header as JSON (jsonEcho);
    // "/html/<style>" answers 400 with a page echoing them HTML-escaped (htmlEcho);
    // "/hop/N" redirects to "/hop/N-1", and "/hop/0" answers;
    // "/large" answers with 3 MiB;
    // "/live" streams one event, a second one once the test releases it, then ends;
    // "/events" streams "first" events to its first caller until that caller goes away, and one
    // "second" event to the next one, after the first has gone.
    struct ServerFixture : ::testing::Test {
        // The flags and the counter are declared before the server because its handler uses them:
        // members are destroyed in reverse order, so they outlast it. They are atomic since the
        // handler and the test share them. The model and the harness come after the server and end
        // before it.
        std::atomic<bool> released { false };
        std::atomic<int> streams { 0 };
        std::atomic<bool> firstGone { false };
        vellumbry::testing::TestHTTPServer server { [this](Exchange& exchange) { serve(exchange); } };
        AppHarness harness;
        std::unique_ptr<AppModel> model;
        Workspace* workspace = nullptr;

        void SetUp() override
        {
            // The address comes from the running server, so the collection can only be written
            // once the server exists.
            makeCollection(harness.home / "api", "API", { { "a.yml", server.url("/echo") } });
            // makeCollection takes just names and URLs, so the WebSocket request is saved
            // separately, and before the start, so that the opening finds it. Nothing here
            // connects to it.
            CollectionFiles::saveRequest(
                APIRequest("ws.yml", "ws", RequestKind::websocket, "GET", "ws://127.0.0.1:1/"), harness.home / "api");
            model = harness.start();
            workspace = model->openCollection(harness.home / "api", true);
        }

        void serve(Exchange& exchange)
        {
            // If the target has no question mark, find returns npos and substr takes the whole
            // target, so both cases give the path.
            const std::string path = exchange.request.target.substr(0, exchange.request.target.find('?'));
            if (path == "/large") {
                exchange.respond(200, {}, std::string(3 * 1024 * 1024, 'a'));
                return;
            }
            if (path == "/headers") {
                const std::string authorization = exchange.request.header("Authorization").value_or("");
                exchange.respond(200, { { "X-Echo", authorization } }, "{\"authorization\":\"" + authorization + "\"}");
                return;
            }
            if (path.starts_with("/hop/")) {
                // The number starts after the five characters of "/hop/". "/hop/3" leads to 2, 1
                // and 0, so a request to "/hop/N" needs exactly N redirects followed to land.
                const int left = std::stoi(path.substr(5));
                if (left == 0)
                    exchange.respond(200, {}, "landed");
                else
                    exchange.respond(302, { { "Location", "/hop/" + std::to_string(left - 1) } });
                return;
            }
            if (path == "/php" || path == "/python") {
                exchange.respond(
                    200, { { "Content-Type", "application/json" } }, jsonEcho(exchange.request, path == "/php"));
                return;
            }
            if (path.starts_with("/html/")) {
                // The style is what follows the six characters of "/html/", and a refused request
                // is the usual place for such a page.
                exchange.respond(400, { { "Content-Type", "text/html" } }, htmlEcho(exchange.request, path.substr(6)));
                return;
            }
            if (path == "/echo") {
                exchange.respond(200,
                    { { "Content-Type", "text/plain" }, { "X-RateLimit-Limit", "60" }, { "X-RateLimit-Remaining", "42" } },
                    exchange.request.target);
                return;
            }
            // Every path not answered above ends up here, as an event stream. A new path with a
            // fixed answer has to be placed before this line.
            exchange.startStream(200, { { "Content-Type", "text/event-stream" } });
            if (path == "/live") {
                exchange.write("data: one\n\n");
                // The wait is cut into steps of 10 ms, so the handler can also leave when it is
                // told to stop. Otherwise a test that failed before it set the flag would leave
                // the handler waiting.
                while (!released) {
                    if (exchange.waitForStop(std::chrono::milliseconds(10)))
                        return;
                }
                exchange.write("data: two\n\n");
                return;
            }
            // The counter is raised and read in one atomic step, so just one caller sees 1, even
            // if two requests arrive together.
            if (++streams == 1) {
                // Sends an event about every 10 ms until a write fails, which is how the handler
                // learns that its caller has gone.
                while (exchange.write("data: first\n\n")) {
                    if (exchange.waitForStop(std::chrono::milliseconds(10)))
                        return;
                }
                firstGone = true;
                return;
            }
            // The second caller gets nothing until the first has gone. A second send that didn't
            // end the first would therefore never finish, and the test would notice.
            while (!firstGone) {
                if (exchange.waitForStop(std::chrono::milliseconds(10)))
                    return;
            }
            exchange.write("data: second\n\n");
        }

        // Changes the model's copy only. The tests send without saving first, so what goes out is
        // the edited request, not the file.
        void edit(const std::function<void(APIRequest&)>& change, const std::string& id = "a.yml")
        {
            APIRequest request = model->request(id, *workspace);
            change(request);
            model->updateRequest(request, *workspace);
        }

        // Sends and waits for the end. The reference stays good for later sends of the same
        // request, which reuse its state; tests therefore read the second outcome through the
        // first reference. A timeout is reported with EXPECT_TRUE, because an ASSERT can't be used
        // in a function that returns a value.
        RunState& sendAndWait(const std::string& id = "a.yml")
        {
            model->send(id, *workspace);
            RunState& state = model->runState(id, *workspace);
            EXPECT_TRUE(pumpUntil([&] { return !state.running; }));
            return state;
        }

        // The outcome of a send that the test makes up, applied as if the runner had returned it.
        void apply(RunOutcome outcome, std::optional<UUID> token = std::nullopt)
        {
            RunState& state = model->runState("a.yml", *workspace);
            // A new run always begins, and its token is used unless the caller passes one. A
            // passed token is therefore that of an older run, and the outcome arrives as a late
            // one.
            const UUID current = state.begin();
            model->applyOutcome(std::move(outcome),
                AppModel::SendTask { AppModel::requestKey(*workspace, "a.yml"), workspace->id(),
                    token.value_or(current), model->request("a.yml", *workspace), {}, {} });
        }
    };

    // Builds an outcome with or without each of the two URLs, so that a test can choose where the
    // host is taken from. Its limit of 3 left out of 10 differs from the server's 42 of 60, which
    // tells the readings apart.
    RunOutcome madeUpOutcome(std::optional<std::string> responseURL, std::optional<std::string> preparedURL)
    {
        RunOutcome outcome;
        if (preparedURL) {
            // Without a prepared URL the outcome has no prepared request at all, not one with an
            // empty URL.
            outcome.prepared = PreparedRequest();
            outcome.prepared->url = *preparedURL;
        }
        HTTPResponse response(200);
        response.headers = { { "X-RateLimit-Limit", "10" }, { "X-RateLimit-Remaining", "3" } };
        response.url = std::move(responseURL);
        outcome.response = response;
        return outcome;
    }

}  // namespace

TEST(RunState, KeepsTheNewestLiveEventsAndCountsTheOthers)
{
    RunState state;
    const UUID token = state.begin();
    // Three events more than fit: numbers 0, 1 and 2 are pushed out and counted as dropped, so the
    // first one kept is number 3.
    for (std::size_t number = 0; number < KeptEvents::limit + 3; ++number)
        state.appendEvent(token, SSEEvent("message", std::to_string(number), std::nullopt, std::nullopt, {}));
    EXPECT_EQ(state.liveEvents.size(), KeptEvents::limit);
    EXPECT_EQ(state.liveEvents.dropped(), 3u);
    EXPECT_EQ(state.liveEvents[0].data, "3");
    // A new run clears the events and the count of dropped ones, or the next response would seem
    // to lack events.
    state.begin();
    EXPECT_TRUE(state.liveEvents.empty());
    EXPECT_EQ(state.liveEvents.dropped(), 0u);
}

TEST_F(SendingFixture, UntrustedScriptsAskFirstAndCancelSendsNothing)
{
    model->send("a.yml", *workspace);
    ASSERT_TRUE(model->pendingScripts());
    EXPECT_EQ(model->pendingScripts()->requestID, "a.yml");
    // The question is kept in the model and send has returned. Until it is answered there isn't
    // even a state for the request, so nothing looks as if it were running.
    EXPECT_FALSE(model->hasRunState("a.yml", *workspace));
    model->cancelPendingScripts();
    EXPECT_FALSE(model->pendingScripts());
    EXPECT_FALSE(model->hasRunState("a.yml", *workspace));
    // Cancelling is no consent: the collection stays untrusted and the next send would ask again.
    EXPECT_FALSE(model->trustsScripts(workspace->secretID()));
}

TEST_F(SendingFixture, SendingWithoutScriptsLeavesTheCollectionUntrusted)
{
    model->send("a.yml", *workspace);
    // False sends the request and leaves its scripts out. The state is running as soon as the call
    // returns, and the result follows while events are pumped.
    model->confirmPendingScripts(false);
    RunState& state = model->runState("a.yml", *workspace);
    EXPECT_TRUE(state.running);
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    // The port refuses the connection, so the send ends with an error. It still gets an entry in
    // the history and still shows the URL that was tried.
    EXPECT_TRUE(state.error);
    EXPECT_TRUE(state.skippedScripts);
    EXPECT_EQ(state.sentURL, "http://127.0.0.1:1/x");
    EXPECT_FALSE(model->trustsScripts(workspace->secretID()));
    ASSERT_EQ(model->history().entries.size(), 1u);
    EXPECT_EQ(model->history().entries[0].collectionName, "API");
}

TEST_F(SendingFixture, RunningScriptsTrustsTheCollectionForNextTime)
{
    model->send("a.yml", *workspace);
    model->confirmPendingScripts(true);
    // The trust is recorded with the answer itself, before the send has finished or is known to
    // succeed.
    EXPECT_TRUE(model->trustsScripts(workspace->secretID()));
    RunState& state = model->runState("a.yml", *workspace);
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    EXPECT_FALSE(state.skippedScripts);

    model->send("a.yml", *workspace);
    EXPECT_FALSE(model->pendingScripts());
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    EXPECT_EQ(model->history().entries.size(), 2u);
}

TEST_F(SendingFixture, ANewerSendDropsTheOlderOutcome)
{
    // Trusting the collection first keeps the question away, so that both sends start at once.
    model->trustScripts(workspace->secretID());
    model->send("a.yml", *workspace);
    RunState& state = model->runState("a.yml", *workspace);
    // Copied before the second send, which puts a new token into the same state.
    const UUID first = state.token;
    model->send("a.yml", *workspace);
    EXPECT_NE(state.token, first);
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    // Two sends were started and one entry exists: the outcome of the first carries a token that
    // is no longer current and is dropped, in the history as well as in the state.
    EXPECT_EQ(model->history().entries.size(), 1u);
}

TEST_F(SendingFixture, OnlySomethingThatWouldRunRaisesTheQuestion)
{
    // A row holds what the request contains, whether the collection is trusted, and whether a send
    // is expected to ask.
    struct Case {
        const char* name;
        std::string tests;
        std::vector<Assertion> assertions;
        bool trusted;
        bool asks;
    };
    // The first row has something in each place, but nothing that would run: a script of blanks
    // only, an assertion switched off by its last argument, and one whose expression is blank.
    const std::vector<Case> cases {
        { "blank scripts, assertions off or empty", " \n\t", { Assertion("res.status", "eq", "200", false),
                                                                  Assertion("  ", "eq", "200") },
            false, false },
        { "a test script", "test(\"ok\", () => {});", {}, false, true },
        { "an enabled assertion", "", { Assertion("res.status", "eq", "200") }, false, true },
        { "a trusted collection", "test(\"ok\", () => {});", {}, true, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row has a harness of its own, which hides the fixture's. Trust is stored in the
        // settings, so with a shared one the order of the rows would matter.
        AppHarness harness;
        makeCollection(harness.home / "api", "API", { { "a.yml", "http://127.0.0.1:1/x" } });
        const auto model = harness.start();
        Workspace& workspace = *model->openCollection(harness.home / "api", true);
        APIRequest request = model->request("a.yml", workspace);
        request.scripts.tests = row.tests;
        request.assertions = row.assertions;
        model->updateRequest(request, workspace);
        if (row.trusted)
            model->trustScripts(workspace.secretID());

        model->send("a.yml", workspace);
        EXPECT_EQ(model->pendingScripts().has_value(), row.asks);
        // A row that asks has sent nothing, so there is no outcome to wait for.
        if (row.asks)
            continue;
        RunState& state = model->runState("a.yml", workspace);
        ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
        // Nothing counts as skipped when there was nothing to run, although the collection of the
        // first row isn't trusted.
        EXPECT_FALSE(state.skippedScripts);
    }
}

TEST_F(SendingFixture, TrustIsKeptOncePerCollectionInASortedList)
{
    // Two entries in the wrong order are stored first. The collection's id has to be added to them
    // and the whole list sorted, not just extended at its end.
    model->settings().set("trustedScripts", QJsonArray { "zzz", "000" });
    makeCollection(harness.home / "other", "Other", { { "b.yml", "http://127.0.0.1:1/y" } });
    Workspace* other = model->openCollection(harness.home / "other", true);
    APIRequest request = model->request("b.yml", *other);
    request.scripts.beforeRequest = "bru.setVar(\"x\", 1);";
    model->updateRequest(request, *other);

    model->send("a.yml", *workspace);
    model->confirmPendingScripts(true);
    // Trusting it a second time must not add it again: two stored entries and one new one make
    // three.
    model->trustScripts(workspace->secretID());
    std::vector<std::string> trusted;
    for (const QJsonValue& value : model->settings().value("trustedScripts").toArray())
        trusted.push_back(value.toString().toStdString());
    EXPECT_TRUE(std::is_sorted(trusted.begin(), trusted.end()));
    EXPECT_EQ(trusted.size(), 3u);
    EXPECT_EQ(std::count(trusted.begin(), trusted.end(), workspace->secretID()), 1);

    // The trust given to the first collection doesn't carry over, so the other one still asks.
    model->send("b.yml", *other);
    ASSERT_TRUE(model->pendingScripts());
    EXPECT_EQ(model->pendingScripts()->requestID, "b.yml");
    model->cancelPendingScripts();
    // The first collection's send was confirmed above and may still be running; it is waited for
    // before the fixture is taken down.
    ASSERT_TRUE(pumpUntil([&] { return !model->runState("a.yml", *workspace).running; }));
}

TEST_F(ServerFixture, EventsShowWhileTheResponseStreams)
{
    edit([&](APIRequest& request) { request.url = server.url("/live"); });
    model->send("a.yml", *workspace);
    RunState& state = model->runState("a.yml", *workspace);
    // Waits for an event, not for the end: the server holds the stream open until released is set,
    // so the state in between can be looked at for as long as needed.
    ASSERT_TRUE(pumpUntil([&] { return !state.liveEvents.empty(); }));
    EXPECT_TRUE(state.running);
    // The response is set only when the stream has ended; until then the events are all there is
    // to show.
    EXPECT_FALSE(state.response);
    EXPECT_EQ(eventData(state.liveEvents), std::vector<std::string> { "one" });

    released = true;
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    EXPECT_EQ(eventData(state.liveEvents), (std::vector<std::string> { "one", "two" }));
    ASSERT_TRUE(state.response);
    // The body keeps the raw text of the stream with its field names and blank lines, while the
    // events hold just the data.
    EXPECT_EQ(state.response->body, "data: one\n\ndata: two\n\n");
    EXPECT_EQ(model->history().entries.size(), 1u);
}

// Cancel stops a stream, and its after-response script still runs on what arrived; when that
// script runs on, the next Cancel gives it up at once and says so.
TEST_F(ServerFixture, ASecondCancelGivesUpTheScriptOfAStoppedStream)
{
    edit([&](APIRequest& request) {
        request.url = server.url("/live");
        // Far longer than the test waits for anything; bounded, so the thread ends after the test.
        request.scripts.afterResponse = "const end = Date.now() + 25000; while (Date.now() < end) {}";
    });
    // cancelSelected acts on the selected request, so the selection has to name the one that is
    // sent.
    model->setSelection(Selection { workspace->id(), "request:a.yml" });
    // The collection isn't trusted and the request has a script, yet no question has to be
    // answered: the third argument lets the send go ahead with its scripts.
    model->send("a.yml", *workspace, true);
    RunState& state = model->runState("a.yml", *workspace);
    ASSERT_TRUE(pumpUntil([&] { return !state.liveEvents.empty(); }));

    model->cancelSelected();
    // The stream is stopped, but the run isn't over, since the script on the response received so
    // far has still to finish.
    EXPECT_TRUE(state.running);
    model->cancelSelected();
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    EXPECT_EQ(state.error, std::string(RequestRunner::abandonedScriptText));
    ASSERT_TRUE(state.response);
    // released was never set, so the second event can't have arrived. What came before the first
    // Cancel is kept, along with the error.
    EXPECT_EQ(state.response->body, "data: one\n\n");
    ASSERT_EQ(model->history().entries.size(), 1u);
    EXPECT_EQ(model->history().entries[0].error, std::string(RequestRunner::abandonedScriptText));
}

TEST_F(ServerFixture, ASecondSendTakesOverTheFirstsEventsOutcomeAndHistory)
{
    // The first caller of this path gets "first" events without end and the second a single
    // "second", so each event shows which send it belongs to.
    edit([&](APIRequest& request) { request.url = server.url("/events"); });
    model->send("a.yml", *workspace);
    RunState& state = model->runState("a.yml", *workspace);
    ASSERT_TRUE(pumpUntil([&] { return !state.liveEvents.empty(); }));
    EXPECT_EQ(eventData(state.liveEvents).front(), "first");
    // More of the first send's events wait to be handed over when the second send starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));

    model->send("a.yml", *workspace);
    // Emptied by the second send itself, before any event is handled, so the old events don't stay
    // on view while the new response is awaited.
    EXPECT_TRUE(state.liveEvents.empty());
    ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
    // The first send was cancelled: its stream ended on the server before the second began.
    EXPECT_TRUE(firstGone);
    // Whatever the first send still delivers comes with its old token.
    pumpFor(40);
    // After the extra rounds the state still holds only what belongs to the second send: its
    // event, its body and no error from the cancelled one.
    EXPECT_FALSE(state.running);
    EXPECT_EQ(eventData(state.liveEvents), std::vector<std::string> { "second" });
    ASSERT_TRUE(state.response);
    EXPECT_EQ(state.response->body, "data: second\n\n");
    EXPECT_FALSE(state.error);
    // The cancelled send had shown events, but as it was replaced by a newer one it leaves no
    // entry.
    ASSERT_EQ(model->history().entries.size(), 1u);
    EXPECT_EQ(model->history().entries[0].responseBody, "data: second\n\n");
}

TEST_F(ServerFixture, ScriptChangesStayInMemoryForTheChosenEnvironmentOnly)
{
    const auto saved = model->saveEnvironment(APIEnvironment("Dev.yml", "Dev", std::nullopt,
                                                  { variable("same", "1"), variable("changed", "a"),
                                                      variable("gone", "x") }),
        *workspace);
    ASSERT_TRUE(saved);
    // The file's text is noted before any send, to compare it after the script has changed the
    // variables.
    const std::string environmentFile = fileText(harness.home / "api" / "environments" / "Dev.yml");
    model->trustScripts(workspace->secretID());
    edit([&](APIRequest& request) {
        request.url = server.url("/echo") + "?changed={{changed}}&gone={{gone}}";
        // Each call covers one case: setting a variable to the value it has, changing one,
        // deleting one, adding one, and setting one that belongs to no environment.
        request.scripts.afterResponse = "bru.setEnvVar(\"same\", \"1\"); bru.setEnvVar(\"changed\", \"b\");"
                                        "bru.deleteEnvVar(\"gone\"); bru.setEnvVar(\"added\", \"n\");"
                                        "bru.setVar(\"run\", \"r\");";
    });

    for (const bool chosen : { false, true }) {
        SCOPED_TRACE(chosen ? "environment chosen" : "no environment");
        // Clears what the send of the round before has left, so each round starts without
        // overrides.
        workspace->setSessionEnvironment({});
        workspace->setRuntime({});
        model->selectEnvironment(chosen ? std::optional<std::string>("Dev.yml") : std::nullopt, *workspace);
        RunState& state = sendAndWait();
        // A variable set with setVar is kept in both rounds, because it doesn't depend on an
        // environment.
        EXPECT_EQ(workspace->runtime(), (Workspace::Values { { "run", "r" } }));
        if (!chosen) {
            // With no environment chosen there is nothing the changes could belong to, so they are
            // dropped.
            EXPECT_TRUE(workspace->sessionEnvironment().empty());
            continue;
        }
        ASSERT_TRUE(state.response);
        // The script runs after the response, so this send still used the values of the file: a
        // and x.
        EXPECT_EQ(state.response->body, "/echo?changed=a&gone=x");
        // Only differences are recorded. "same" is missing because it was set to the value it had,
        // and the deleted "gone" is kept as an empty text, which hides the file's value; leaving
        // it out would bring x back.
        EXPECT_EQ(workspace->sessionEnvironment(),
            (std::map<std::string, Workspace::Values> {
                { "Dev.yml", { { "added", "n" }, { "changed", "b" }, { "gone", "" } } } }));

        // The next send uses the overrides; the environment file never sees them.
        sendAndWait();
        EXPECT_EQ(state.response->body, "/echo?changed=b&gone=");
        EXPECT_EQ(fileText(harness.home / "api" / "environments" / "Dev.yml"), environmentFile);
        // Index 1 is "changed". The environment in memory keeps its value as well, so a later save
        // of it can't write the override.
        EXPECT_EQ(workspace->collection().environments[0].variables[1].value, "a");
    }
}

TEST_F(ServerFixture, HistoryMasksValuesFromTheKeyring)
{
    // One secret is stored for the whole collection and the other, below, for the environment. The
    // history has to know the values from both places.
    harness.secrets->set("collection-secret", "shared", workspace->secretID());
    ASSERT_TRUE(model->saveEnvironment(
        APIEnvironment("Dev.yml", "Dev", std::nullopt, { variable("own", "environment-secret", true) }), *workspace));
    model->selectEnvironment("Dev.yml", *workspace);
    edit([&](APIRequest& request) { request.url = server.url("/echo") + "?a={{shared}}&b={{own}}"; });

    RunState& state = sendAndWait();
    ASSERT_TRUE(state.response);
    // The response on view shows the real values; the masking applies only to the entry that is
    // kept.
    EXPECT_EQ(state.response->body, "/echo?a=collection-secret&b=environment-secret");
    ASSERT_EQ(model->history().entries.size(), 1u);
    const HistoryEntry& entry = model->history().entries[0];
    EXPECT_EQ(entry.environmentName, "Dev");
    // Both places are masked: the URL that was sent and the body in which the server repeated it.
    EXPECT_EQ(entry.url, server.url("/echo") + "?a=\u2022\u2022\u2022&b=\u2022\u2022\u2022");
    EXPECT_EQ(entry.responseBody, "/echo?a=\u2022\u2022\u2022&b=\u2022\u2022\u2022");
}

TEST_F(ServerFixture, ASecretVariableWinsOverAPlainOneOfTheSameNameWhereverItIsListed)
{
    // The secret row comes first and the plain one last, so taking whichever is listed last would
    // give "plain" and fail.
    ASSERT_TRUE(model->saveEnvironment(APIEnvironment("Dev.yml", "Dev", std::nullopt,
                                           { variable("region", "from-keyring", true), variable("region", "plain") }),
        *workspace));
    model->selectEnvironment("Dev.yml", *workspace);
    edit([&](APIRequest& request) { request.url = server.url("/echo") + "?r={{region}}"; });

    RunState& state = sendAndWait();
    ASSERT_TRUE(state.response);
    EXPECT_EQ(state.response->body, "/echo?r=from-keyring");
    // The values offered to the rest of the app must follow the same rule as the send, or a
    // preview would show something other than what goes out.
    EXPECT_EQ(model->resolvedEnvironment(*workspace).first.at("region"), "from-keyring");
}

// The chosen environment holds its own apiKey and token in the keyring. A key typed into the URL
// and a token typed into Auth are saved (after a pause, then committed) under names of their own,
// never under the environment's: the reference would send the environment's value.
TEST_F(ServerFixture, ALiteralMovedToTheKeyringTakesANameOfItsOwnAndStaysWhatIsSent)
{
    ASSERT_TRUE(
        model->saveEnvironment(APIEnvironment("Dev.yml", "Dev", std::nullopt,
                                   { variable("apiKey", "ENV-KEY-1", true), variable("token", "ENV-TOK-1", true) }),
            *workspace));
    model->selectEnvironment("Dev.yml", *workspace);
    // A row types a literal with type, names the variable it moves to and the text expected in the
    // file. sent picks out the part of the response that repeats the credential, and typed is what
    // it must equal.
    struct Case {
        const char* name;
        std::function<void(APIRequest&)> type;
        std::string moved;
        std::string inFile;
        std::function<std::string(const HTTPResponse&)> sent;
        std::string typed;
    };
    // The environment already has apiKey and token, so the literals get the next free names,
    // apiKey2 and token2. Under the plain names the send would put in ENV-KEY-1 or ENV-TOK-1.
    const std::vector<Case> cases {
        { "a key typed into the URL",
            [&](APIRequest& request) {
                request.url = server.url("/echo") + "?api_key=typed-999";
                request.params = URLText::params(request.url, {});
            },
            "apiKey2", "?api_key={{apiKey2}}", [](const HTTPResponse& response) { return response.body; },
            "/echo?api_key=typed-999" },
        { "a token typed into Auth",
            [&](APIRequest& request) {
                request.url = server.url("/headers");
                // The rows share one request, so the query left by the row before is removed.
                request.params.clear();
                request.auth = Auth::bearer("typed-tok-5");
            },
            "token2", "token: \"{{token2}}\"",
            [](const HTTPResponse& response) { return response.value("X-Echo").value_or(""); }, "Bearer typed-tok-5" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        edit(test.type);
        // Saved unasked after a pause, then committed.
        harness.timers->advance(AppModel::saveDelay);
        EXPECT_NE(fileText(harness.home / "api" / "a.yml").find(test.inFile), std::string::npos)
            << fileText(harness.home / "api" / "a.yml");
        model->saveAll();
        EXPECT_EQ(model->notice(), "Moved {{" + test.moved + "}} to your keyring. Your files only have the name.");
        // The environment's own value must be unchanged, which shows that the literal wasn't
        // stored over it.
        EXPECT_EQ(harness.secrets->get("apiKey", model->environmentSecretScope(*workspace, "Dev.yml")),
            "ENV-KEY-1");

        RunState& state = sendAndWait();
        ASSERT_TRUE(state.response);
        // By now the request holds the name, not the literal, so the typed value can only arrive
        // if the name leads back to it.
        EXPECT_EQ(test.sent(*state.response), test.typed);
    }
}

TEST_F(ServerFixture, HistoryMasksCredentialsInTheFormTheyWereSent)
{
    // The header carries the password inside Base64, so searching the echo for the password itself
    // would find nothing. The history has to mask the credential in the encoded form as well.
    harness.secrets->set("open sesame", "password", workspace->secretID());
    edit([&](APIRequest& request) {
        request.url = server.url("/headers");
        request.auth = Auth::basic("ada", "{{password}}");
    });

    RunState& state = sendAndWait();
    ASSERT_TRUE(state.response);
    const std::string sent = "Basic YWRhOm9wZW4gc2VzYW1l"; // ada:open sesame
    EXPECT_EQ(state.response->value("X-Echo"), sent);
    ASSERT_EQ(model->history().entries.size(), 1u);
    const HistoryEntry& entry = model->history().entries[0];
    // The word "Basic" stays and only what follows it is masked, so the entry still shows how the
    // request signed in.
    EXPECT_EQ(entry.responseBody, "{\"authorization\":\"Basic \u2022\u2022\u2022\"}");
    // Looked up by name, since the response may have other headers and their order isn't fixed.
    const auto echo = std::find_if(entry.responseHeaders.begin(), entry.responseHeaders.end(),
        [](const Header& header) { return header.name == "X-Echo"; });
    ASSERT_NE(echo, entry.responseHeaders.end());
    EXPECT_EQ(echo->value, "Basic \u2022\u2022\u2022");
}

// Query rows typed key by key, as the params table writes each key into the URL: the URL keeps one
// item per row, is saved so, and the server gets each row's name and value as typed.
TEST_F(ServerFixture, QueryRowsTypedKeyByKeyReachTheServerAsTyped)
{
    // The texts contain the characters that separate a query (&, =, #) in names and in values, and
    // also a percent sign and a letter past ASCII.
    const std::vector<std::pair<std::string, std::string>> typed {
        { "tag", "x#yz&=a" }, { "q", "rock & roll=yes" }, { "a=b&c", "d e#f/\u00FC%" } };
    std::vector<Param> rows;
    for (const auto& [name, value] : typed) {
        rows.emplace_back(name, "");
        for (std::size_t length = 1; length <= value.size(); ++length) {
            rows.back().value = value.substr(0, length);
            edit([&](APIRequest& request) {
                request.params = rows;
                request.url = URLText::replacingQuery(request.url, rows);
            });
        }
    }
    const std::string url = model->request("a.yml", *workspace).url;
    EXPECT_EQ(url, server.url("/echo") + "?tag=x%23yz%26=a&q=rock %26 roll=yes&a%3Db%26c=d e%23f/\u00FC%25");
    model->saveAll();
    EXPECT_NE(fileText(harness.home / "api" / "a.yml").find(url), std::string::npos);

    RunState& state = sendAndWait();
    ASSERT_TRUE(state.response);
    const std::string& target = state.response->body;
    std::vector<std::pair<std::string, std::string>> received;
    // Decodes the target as a server would; the result has to equal the rows as typed, in number
    // and order.
    for (const auto& item : URLText::queryItems(target.substr(target.find('?') + 1)))
        received.emplace_back(item.name, item.value);
    EXPECT_EQ(received, typed);
}

// What the history masks in the request it also masks where the server sends it back: a key
// typed into the URL, a secret variable, a literal token.
TEST_F(ServerFixture, HistoryMasksTypedSecretsWhereverTheResponseEchoesThem)
{
    edit([&](APIRequest& request) {
        request.url = server.url("/echo") + "?api_key=qk_999&page=2&x={{mySecret}}";
        // The rows are taken from the URL, so the key appears in both, as it does after typing.
        request.params = URLText::params(request.url, {});
        Variable secret;
        secret.name = "mySecret";
        secret.value = "var value 7";
        request.variables = { secret };
    });
    RunState& state = sendAndWait();
    ASSERT_TRUE(state.response);
    // The echo has the value with %20 in place of its spaces, so the history must recognize this
    // form besides the typed one.
    ASSERT_EQ(state.response->body, "/echo?api_key=qk_999&page=2&x=var%20value%207");
    edit([&](APIRequest& request) {
        request.url = server.url("/headers");
        request.params.clear();
        request.auth = Auth::bearer("tok-literal");
    });
    sendAndWait();

    const auto& entries = model->history().entries;
    ASSERT_EQ(entries.size(), 2u);
    // The newest entry comes first, so index 1 is the first send. page=2 is not masked: it is no
    // secret.
    EXPECT_EQ(entries[1].responseBody, "/echo?api_key=\u2022\u2022\u2022&page=2&x=\u2022\u2022\u2022");
    EXPECT_EQ(entries[0].responseBody, "{\"authorization\":\"Bearer \u2022\u2022\u2022\"}");
    for (const HistoryEntry& entry : entries) {
        // The entry is searched as JSON and its body once more as plain text, because the escapes
        // of JSON could hide a match.
        const std::string stored = entry.toJSON().jsonString() + entry.responseBody;
        for (const std::string secret : { "qk_999", "tok-literal", "var value 7", "var%20value%207" })
            EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
    }
}

// A variable in a query row's name or value is that row's name or value: whatever it holds
// ("&", "=", "#", "+", spaces) reaches the server as that one item, rows are never doubled, and
// the history keeps the URL the server got.
TEST_F(ServerFixture, AVariableInAQueryRowReachesTheServerAsThatRowsValue)
{
    // Each value contains a character that would change the query if it were put in without
    // encoding. "x&y=z", for one, would become two items.
    const std::vector<std::pair<std::string, std::string>> values { { "amp", "x&y=z" }, { "plus", "1+1 2" },
        { "hash", "hello & bye#1" }, { "pair", "a=b" } };
    edit([&](APIRequest& request) {
        request.url = "{{base}}/echo?w={{amp}}&x={{plus}}&last={{hash}}&page=2&{{pair}}=v&z=1#top";
        // The rows are read from the URL while it still has the references, so there is one row
        // per item whatever the variables hold.
        request.params = URLText::params(request.url, {});
        request.variables = { variable("base", server.url("")) };
        for (const auto& [name, value] : values)
            request.variables.push_back(variable(name, value));
    });
    RunState& state = sendAndWait();
    ASSERT_TRUE(state.response) << state.error.value_or("");
    const std::string& target = state.response->body;
    // Encoding comes after the values are put in: "1+1 2" gives 1%2B1%202, and the name "a=b"
    // gives a%3Db. The part from "#" on isn't sent to a server, so it is missing here.
    EXPECT_EQ(target, "/echo?w=x%26y=z&x=1%2B1%202&last=hello%20%26%20bye%231&page=2&a%3Db=v&z=1");
    std::vector<std::pair<std::string, std::string>> received;
    for (const auto& item : URLText::queryItems(target.substr(target.find('?') + 1)))
        received.emplace_back(item.name, item.value);
    EXPECT_EQ(received,
        (std::vector<std::pair<std::string, std::string>> { { "w", "x&y=z" }, { "x", "1+1 2" },
            { "last", "hello & bye#1" }, { "page", "2" }, { "a=b", "v" }, { "z", "1" } }));
    ASSERT_EQ(model->history().entries.size(), 1u);
    // The entry is the server's target with the fragment put back, so the history shows the
    // complete URL.
    EXPECT_EQ(model->history().entries[0].url, server.url(target) + "#top");

    // A row that the URL text lacks (a file written by another program) still goes, once.
    edit([&](APIRequest& request) {
        request.url = "{{base}}/echo?w={{amp}}";
        request.params = URLText::params(request.url, {});
        request.params.emplace_back("extra", "{{hash}}");
    });
    // The row "extra" is added behind the items of the URL. w is in the URL and in the rows, but
    // goes out once.
    EXPECT_EQ(sendAndWait().response->body, "/echo?w=x%26y=z&extra=hello%20%26%20bye%231");
}

// A "+" typed into a query row reaches the server as "+", not as the space servers read a bare
// "+" as; the row still shows it, and the copies send what the app sent.
TEST_F(ServerFixture, APlusTypedInAQueryRowReachesTheServerAsAPlus)
{
    const std::vector<Param> rows { Param("a&b", "c d#e+f/\u00FC"), Param("sum", "1+1=2") };
    edit([&](APIRequest& request) {
        request.params = rows;
        request.url = URLText::replacingQuery(request.url, rows);
    });
    const APIRequest typed = model->request("a.yml", *workspace);
    // The plus signs are written as %2B, while the "=" inside the value 1+1=2 stays, as it can't
    // be taken for the end of the name.
    EXPECT_EQ(typed.url, server.url("/echo") + "?a%26b=c d%23e%2Bf/\u00FC&sum=1%2B1=2");
    // The URL is passed as the old and the new one, so nothing has changed; the rows must still
    // show "+" and not %2B.
    const std::vector<Param> shown = URLText::syncParams(typed.url, typed.url, typed.params);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].value, "c d#e+f/\u00FC");
    EXPECT_EQ(shown[1].value, "1+1=2");

    RunState& state = sendAndWait();
    ASSERT_TRUE(state.response);
    const std::string target = state.response->body;
    std::vector<std::pair<std::string, std::string>> received;
    for (const auto& item : URLText::queryItems(target.substr(target.find('?') + 1)))
        received.emplace_back(item.name, item.value);
    EXPECT_EQ(received,
        (std::vector<std::pair<std::string, std::string>> { { "a&b", "c d#e+f/\u00FC" }, { "sum", "1+1=2" } }));

    // Emptied so that index 0 is the copy made next.
    harness.desktop->copied.clear();
    model->copyAsCurl(typed, *workspace);
    ASSERT_EQ(harness.desktop->copied.size(), 1u);
    bool succeeded = false;
    // The copied command is really run against the server. Its output is the target the server
    // received, which must equal the app's own, byte for byte. The added option keeps curl's
    // progress display out of the test's output.
    EXPECT_EQ(outputOf(harness.desktop->copied[0] + " --silent", succeeded), target);
    EXPECT_TRUE(succeeded);
}

// A reference that is a whole query item holds query text, as other clients' users write it: its
// items reach the server beside the other rows, and the copies send what the app sent.
TEST_F(ServerFixture, AVariableThatIsAWholeQueryItemReachesTheServerAsItsItems)
{
    edit([&](APIRequest& request) {
        // The reference {{qs}} has no "=" beside it, so it isn't a name or a value but a piece of
        // query. Its "&" and "=" keep their meaning and aren't encoded, unlike those of a variable
        // within a row.
        request.url = "{{baseUrl}}/echo?{{qs}}&c=3";
        request.params = URLText::params(request.url, {});
        request.variables = { variable("baseUrl", server.url("")), variable("qs", "a=1&b=2") };
    });
    RunState& state = sendAndWait();
    ASSERT_TRUE(state.response) << state.error.value_or("");
    EXPECT_EQ(state.response->body, "/echo?a=1&b=2&c=3");
    ASSERT_EQ(model->history().entries.size(), 1u);
    EXPECT_EQ(model->history().entries[0].url, server.url("/echo?a=1&b=2&c=3"));

    harness.desktop->copied.clear();
    const APIRequest request = model->request("a.yml", *workspace);
    // The copies are appended in the order they are made, so the indexes below are 0 for curl, 1
    // for Python and 2 for HTTPie.
    model->copyAsCurl(request, *workspace);
    model->copySnippet(request, SnippetLanguage::python, *workspace);
    model->copySnippet(request, SnippetLanguage::httpie, *workspace);
    ASSERT_EQ(harness.desktop->copied.size(), 3u);
    // The Python copy is a script and not a shell command, so it is written to a file, whose path
    // is quoted below in case it has spaces.
    writeFileAtomically(harness.home / "snippet.py", harness.desktop->copied[1]);
    const std::string commands[] = { harness.desktop->copied[0] + " --silent",
        "python3 '" + (harness.home / "snippet.py").string() + "'", harness.desktop->copied[2] };
    for (const std::string& command : commands) {
        // Each command has to end well and print the target. The text is searched and not compared
        // as a whole, because a tool may print more than the body.
        bool succeeded = false;
        const std::string output = outputOf(command, succeeded);
        EXPECT_TRUE(succeeded) << command;
        // Each copy prints what the server answered: the target it received.
        EXPECT_NE(output.find("/echo?a=1&b=2&c=3"), std::string::npos) << command << " printed " << output;
    }
}

// An echo written as PHP or Python write JSON escapes what it sends back ("\/", "\u00fc", "+"
// for a space): the history masks those forms too, in what it keeps and in the file.
TEST_F(ServerFixture, HistoryMasksSecretsEchoedInJSONEscapes)
{
    const std::string ue = "\u00FC";
    const struct {
        std::string path;
        std::string key;
        std::string token;
    } sends[] { { "/php", "qk/77", "tok/abc+def==" }, { "/python", "qk" + ue + "77", "tok" + ue + "/x" } };
    for (const auto& send : sends) {
        edit([&](APIRequest& request) {
            request.url = server.url(send.path) + "?api_key=" + send.key + "&page=2&x={{mySecret}}";
            request.params = URLText::params(request.url, {});
            // A secret with a slash, a letter past ASCII and spaces, so all the escapes meet in
            // one value.
            request.variables = { variable("mySecret", "pass/word " + ue + " 7", true) };
            request.auth = Auth::bearer(send.token);
        });
        RunState& state = sendAndWait();
        ASSERT_TRUE(state.response);
        // The server did escape them.
        EXPECT_NE(state.response->body.find(send.path == "/php" ? "qk\\/77" : "qk\\u00fc77"), std::string::npos)
            << state.response->body;
    }
    // Quitting writes the history, so the file can be read back and checked as it would lie on the
    // disk.
    model->prepareToQuit();
    const auto file = harness.home / "data" / "History" / "history.json";
    const History stored = History::load(file);
    ASSERT_EQ(stored.entries.size(), 2u);
    // Index 1 is the older send, the one to "/php". The names, page=2 and the word "Bearer" are
    // left as they were, so the masks replace the values and nothing around them.
    EXPECT_EQ(stored.entries[1].responseBody,
        "{\"args\":{\"api_key\":\"\u2022\u2022\u2022\",\"page\":\"2\",\"x\":\"\u2022\u2022\u2022\"},"
        "\"query\":\"api_key=\u2022\u2022\u2022&page=2&x=\u2022\u2022\u2022\",\"authorization\":\"Bearer "
        "\u2022\u2022\u2022\"}");
    const std::string text = fileText(file);
    for (const HistoryEntry& entry : stored.entries) {
        const std::string kept = text + entry.responseBody;
        // The list has each secret as typed, in PHP's form, in Python's form, and with "+" for
        // spaces. When one is found, the message shows 120 characters, starting at a multiple of
        // 60: for a match at 150 it starts at 120.
        for (const std::string secret : { "qk/77", "qk\\/77", "qk\\u00fc77", "tok/abc+def==", "tok\\/abc+def==",
                 "tok\\u00fc\\/x", "tok\\u00fc/x", "pass\\/word", "pass/word", "word+\\u00fc+7", "word \\u00fc 7" })
            EXPECT_EQ(kept.find(secret), std::string::npos)
                << secret << " in " << kept.substr(std::min(kept.find(secret), kept.size()) / 60 * 60, 120);
    }
}

// An error page that echoes what it was sent HTML-escaped, as the common escapers write it: the
// history masks those forms too, of a literal in the query and of a value from the keyring alike.
TEST_F(ServerFixture, HistoryMasksSecretsEchoedHTMLEscaped)
{
    // Contains each character that one of the styles escapes: &, the two quotes, < and >, and
    // letters past ASCII for the numeric styles.
    const std::string key = "k3y-\u00E4\u00F6&%+/'\"<b>";
    const std::string token = "t0k&'\"<x>";
    harness.secrets->set(token, "token", workspace->secretID());
    const std::string styles[] { "python", "php", "decimal", "hex" };
    for (const std::string& style : styles) {
        edit([&](APIRequest& request) {
            // The key has to be encoded here, or its "&" and "%" would break the query and the
            // server would receive a different key.
            request.url = server.url("/html/" + style) + "?api_key=" + URLText::percentEncoded(key) + "&page=2";
            request.params = URLText::params(request.url, {});
            request.auth = Auth::bearer("{{token}}");
        });
        RunState& state = sendAndWait();
        ASSERT_TRUE(state.response);
        // The page did escape them.
        EXPECT_NE(state.response->body.find(htmlEscaped(key, style)), std::string::npos) << state.response->body;
        // Confirms that the plain key doesn't occur in the page. Otherwise masking just that form
        // would be enough to pass, and the escaped ones would go untested.
        EXPECT_EQ(state.response->body.find(key), std::string::npos) << state.response->body;
    }
    model->prepareToQuit();
    const auto file = harness.home / "data" / "History" / "history.json";
    const History stored = History::load(file);
    ASSERT_EQ(stored.entries.size(), std::size(styles));
    const std::string text = fileText(file);
    for (std::size_t index = 0; index < std::size(styles); ++index) {
        // The newest entry comes first, so the styles are counted from the end: with four of them,
        // index 0 belongs to styles[3], "hex".
        const std::string& style = styles[std::size(styles) - 1 - index];
        SCOPED_TRACE(style);
        EXPECT_EQ(stored.entries[index].responseBody,
            "<html><body><p>Unknown key: \u2022\u2022\u2022</p><p>Sent with Bearer "
            "\u2022\u2022\u2022</p></body></html>");
        // Searches the file for the key and the token in the form this style gives them; the body
        // compared above covers the entry itself.
        for (const std::string& secret : { htmlEscaped(key, style), htmlEscaped(token, style) })
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

// A redirect left unfollowed because the request's limit was reached says so beside the 3xx
// response, and where the limit is changed; a chain within the limit, or a request that follows
// no redirect, says nothing.
TEST_F(ServerFixture, ARedirectPastTheLimitSaysWhereTheLimitIsChanged)
{
    // hops is the number of redirects the server offers, and status and note are what must be
    // left. Five hops with a limit of 5 still land, since the limit counts the redirects followed.
    // The rows with limits 1 and 0 check the singular and the wording for none at all. The last
    // one has following switched off, so stopping at the 302 is what was asked for and needs no
    // note.
    const struct {
        int hops;
        bool follow;
        int limit;
        int status;
        std::optional<std::string> note;
    } cases[] {
        { 9, true, 5, 302,
            "Vellumbry stopped after 5 redirects, the most this request follows. To follow more, raise \u201CAt most 5 "
            "redirects\u201D in the request\u2019s Settings tab." },
        { 3, true, 1, 302,
            "Vellumbry stopped after 1 redirect, the most this request follows. To follow more, raise \u201CAt most 1 "
            "redirect\u201D in the request\u2019s Settings tab." },
        { 1, true, 0, 302,
            "Vellumbry didn\u2019t follow this redirect: the request follows none. To follow it, raise \u201CAt most 0 "
            "redirects\u201D in the request\u2019s Settings tab." },
        { 5, true, 5, 200, std::nullopt },
        { 2, false, 5, 302, std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.hops) + " hops, limit " + std::to_string(row.limit));
        edit([&](APIRequest& request) {
            request.url = server.url("/hop/" + std::to_string(row.hops));
            request.settings.followRedirects = row.follow;
            request.settings.maxRedirects = row.limit;
        });
        RunState& state = sendAndWait();
        ASSERT_TRUE(state.response);
        EXPECT_EQ(state.response->status, row.status);
        EXPECT_EQ(state.error, row.note);
        // The loop adds an entry with each send, and the newest is at index 0.
        EXPECT_EQ(model->history().entries[0].error, row.note);
    }
}

TEST_F(ServerFixture, TheResponseSizeSettingCutsALargerBodyAndSaysSo)
{
    // The setting counts in MiB: the server sends 3, and the body must be cut at exactly 1024 *
    // 1024 bytes.
    model->prefs().setResponseSizeLimit(1);
    edit([&](APIRequest& request) { request.url = server.url("/large"); });
    RunState& state = sendAndWait();
    ASSERT_TRUE(state.response);
    EXPECT_EQ(state.response->body.size(), 1024u * 1024);
    // The note stands beside the response, which is kept as far as it was read.
    EXPECT_EQ(state.error, "The response is larger than 1 MiB, so Vellumbry stopped reading it there.");
    ASSERT_EQ(model->history().entries.size(), 1u);
    EXPECT_EQ(model->history().entries[0].error, state.error);
}

TEST_F(ServerFixture, ASendThatPreparedNothingKeepsTheStoredURLAndClearsTheLastNotes)
{
    edit([&](APIRequest& request) { request.url = server.url("/echo") + "?q={{missing}}"; });
    RunState& state = sendAndWait();
    EXPECT_EQ(state.unresolved, std::vector<std::string> { "missing" });
    // A variable without a value doesn't stop the send: the reference goes out as it is, with its
    // braces encoded, and its name is listed.
    EXPECT_EQ(state.sentURL, server.url("/echo") + "?q=%7B%7Bmissing%7D%7D");
    EXPECT_TRUE(state.response);

    edit([&](APIRequest& request) { request.url = "ftp://{{missing}}/file"; });
    sendAndWait();
    EXPECT_EQ(state.error, "\u201Cftp://{{missing}}/file\u201D isn\u2019t a URL Vellumbry can send to.");
    EXPECT_FALSE(state.response);
    // This URL has the unknown variable too, but no request was prepared from it. An empty list
    // and no sent URL show that nothing of the send before is left over.
    EXPECT_TRUE(state.unresolved.empty());
    EXPECT_FALSE(state.sentURL);
    ASSERT_EQ(model->history().entries.size(), 2u);
    // With no prepared URL to record, the entry takes the URL as it stands in the request.
    EXPECT_EQ(model->history().entries[0].url, "ftp://{{missing}}/file");
    EXPECT_EQ(model->history().entries[0].error, state.error);
}

TEST_F(ServerFixture, RateLimitsAreBookedUnderTheResponsesHostElseThePreparedOne)
{
    int changed = 0;
    QObject::connect(model.get(), &AppModel::rateLimitsChanged, [&] { ++changed; });
    sendAndWait();
    const auto sent = model->rateLimits().reading("127.0.0.1");
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->windows.size(), 1u);
    // The 42 comes from the headers that the server gives with "/echo", filed under the host
    // without its port.
    EXPECT_EQ(sent->windows[0].remaining, 42);
    EXPECT_EQ(changed, 1);

    struct Case {
        std::optional<std::string> responseURL;
        std::optional<std::string> preparedURL;
        std::optional<std::string> booked;
    };
    // The response's host counts before the prepared one. Hosts are filed in small letters and
    // without a port, so Prepared.test:8080 becomes prepared.test. "urn:no-host" is a URL without
    // a host, so the prepared one is used, and with neither URL nothing is filed.
    const std::vector<Case> cases {
        { "http://API.Example.test/x", "http://prepared.test/", "api.example.test" },
        { std::nullopt, "http://Prepared.test:8080/", "prepared.test" },
        { "urn:no-host", "https://other.test/", "other.test" },
        { std::nullopt, std::nullopt, std::nullopt },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.responseURL.value_or("no response URL"));
        // A copy, because apply changes the book that the model returns by reference.
        const RateLimitBook before = model->rateLimits();
        apply(madeUpOutcome(row.responseURL, row.preparedURL));
        const RateLimitBook& after = model->rateLimits();
        if (!row.booked) {
            EXPECT_EQ(after, before);
            continue;
        }
        // The hosts of the rows differ from one another and from the one already there, so each
        // adds one meter.
        EXPECT_EQ(after.meters.size(), before.meters.size() + 1);
        ASSERT_TRUE(after.meters.contains(*row.booked));
        EXPECT_EQ(after.meters.at(*row.booked).windows[0].remaining, 3);
    }

    // Readings the pagination sheet hands in are filed the same way; no host, no entry.
    const std::size_t booked = model->rateLimits().meters.size();
    RateLimitReading reading;
    reading.host = "Pages.TEST";
    model->recordRateLimit(reading);
    EXPECT_TRUE(model->rateLimits().meters.contains("pages.test"));
    reading.host = "";
    model->recordRateLimit(reading);
    model->recordRateLimit(HTTPResponse(200), std::string());
    model->recordRateLimit(HTTPResponse(200), std::nullopt);
    // Of the four readings only the one with a host was filed. The empty host, the empty URL and
    // the missing URL added nothing.
    EXPECT_EQ(model->rateLimits().meters.size(), booked + 1);
}

TEST_F(ServerFixture, CancelledOutcomesLeaveATraceOnlyWhenSomethingWasShown)
{
    // error is what the state must show afterwards; a row without one must also leave no entry in
    // the history.
    struct Case {
        const char* name;
        bool scriptStillRunning;
        bool eventsShown;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases {
        { "nothing shown", false, false, std::nullopt },
        { "a script left running", true, false, std::string(RequestRunner::abandonedScriptText) },
        { "events shown", false, true, std::string(RequestRunner::cancelledText) },
    };
    std::size_t entries = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RunState& state = model->runState("a.yml", *workspace);
        const UUID token = state.begin();
        // With an event appended, the user has already seen part of the response, so the
        // cancellation has to be explained.
        if (row.eventsShown)
            state.appendEvent(token, SSEEvent());
        RunOutcome outcome;
        outcome.cancelled = true;
        outcome.scriptStillRunning = row.scriptStillRunning;
        // The outcome carries an error in the first row too. The model has to leave it out there,
        // since nothing was shown that it could refer to.
        outcome.error = row.error ? *row.error : std::string(RequestRunner::cancelledText);
        model->applyOutcome(outcome,
            AppModel::SendTask { AppModel::requestKey(*workspace, "a.yml"), workspace->id(), token,
                model->request("a.yml", *workspace), {}, {} });
        EXPECT_FALSE(state.running);
        EXPECT_EQ(state.error, row.error);
        // The count rises by one only for rows with an error, so after the three rows it is 2.
        entries += row.error ? 1 : 0;
        EXPECT_EQ(model->history().entries.size(), entries);
    }

    // An outcome or event of an older send changes nothing.
    RunState& state = model->runState("a.yml", *workspace);
    const UUID old = state.token;
    // apply begins a new run and then hands in the outcome with the token of the one before. The
    // new run must go on as if nothing had come: running, with no response and no events.
    apply(madeUpOutcome("http://example.test/", "http://example.test/"), old);
    EXPECT_FALSE(state.appendEvent(old, SSEEvent()));
    EXPECT_TRUE(state.running);
    EXPECT_FALSE(state.response);
    EXPECT_TRUE(state.liveEvents.empty());
    EXPECT_EQ(model->history().entries.size(), entries);
}

TEST_F(ServerFixture, ToolSheetsGetABuiltRequestOrOneSentence)
{
    edit([&](APIRequest& request) {
        request.url = "{{base}}/pages";
        request.scripts.beforeRequest = "req.setHeader(\"X-Script\", \"ran\"); bru.setVar(\"touched\", \"1\");";
    });
    // Sets the base URL as a runtime value, asks for the built request and waits for the callback.
    // If none comes, a text is returned, so the caller's check of the kind fails with a message.
    const auto prepare = [&](const std::string& base, const std::string& label) {
        workspace->setRuntime({ { "base", base } });
        std::optional<AppModel::PrepareResult> result;
        model->prepareRequest(model->request("a.yml", *workspace), *workspace, label,
            [&](AppModel::PrepareResult made) { result = std::move(made); });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
        return result.value_or(std::string("no result"));
    };

    // Untrusted scripts are skipped without a question, trusted ones run; neither leaves values.
    for (const bool trusted : { false, true }) {
        // The untrusted round has to come first, because the trust given in the second is kept.
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        if (trusted)
            model->trustScripts(workspace->secretID());
        const auto result = prepare(server.url(""), "Quick Load Burst");
        ASSERT_TRUE(std::holds_alternative<PreparedRequest>(result));
        const PreparedRequest& made = std::get<PreparedRequest>(result);
        EXPECT_EQ(made.url, server.url("/pages"));
        // The header is there only if the script has run, so it tells the two rounds apart.
        EXPECT_EQ(made.header("X-Script"), trusted ? std::optional<std::string>("ran") : std::nullopt);
        EXPECT_FALSE(model->pendingScripts());
        // The script of the trusted round set "touched" too. Preparing a request for a sheet must
        // not leave that behind.
        EXPECT_EQ(workspace->runtime(), (Workspace::Values { { "base", server.url("") } }));
    }
    EXPECT_FALSE(model->hasRunState("a.yml", *workspace));
    EXPECT_TRUE(model->history().entries.empty());

    // The label is the start of the sentence, so each tool is refused under its own name. The
    // scheme is recognized in capitals as well.
    const std::vector<std::tuple<std::string, std::string, std::string>> refused {
        { "ws://127.0.0.1:1", "Quick Load Burst", "Quick Load Burst sends HTTP and HTTPS requests only." },
        { "WSS://127.0.0.1:1", "Fetch All Pages", "Fetch All Pages sends HTTP and HTTPS requests only." },
        // The builder itself refuses what no sender here speaks.
        { "ftp://127.0.0.1", "Quick Load Burst", "\u201Cftp://127.0.0.1/pages\u201D isn\u2019t a URL Vellumbry can send to." },
    };
    for (const auto& [base, label, sentence] : refused) {
        SCOPED_TRACE(base);
        const auto result = prepare(base, label);
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result), sentence);
    }

    // Giving up on a before-request script that is still running.
    edit([&](APIRequest& request) {
        // The loop ends by itself after 300 ms, so the script's thread doesn't outlast the test by
        // long.
        request.scripts.beforeRequest = "const end = Date.now() + 300; while (Date.now() < end) {}";
    });
    std::optional<AppModel::PrepareResult> result;
    model->prepareRequest(model->request("a.yml", *workspace), *workspace, "Fetch All Pages",
        [&](AppModel::PrepareResult made) { result = std::move(made); }).cancel();
    // Cancelling doesn't drop the callback: it still comes, once events are pumped, and the sheet
    // gets a sentence to show. The result is declared outside the call because the callback writes
    // to it later.
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<std::string>(*result));
    EXPECT_EQ(std::get<std::string>(*result), "Cancelled.");
}

TEST_F(ServerFixture, ToolSheetsOpenForTheSelectedHTTPRequestOnly)
{
    const std::string request = std::string(Selection::requestPrefix) + "a.yml";
    const std::string socket = std::string(Selection::requestPrefix) + "ws.yml";
    struct Case {
        std::optional<std::string> selected;
        bool burst;
        std::optional<Sheet> sheet;
    };
    // Each tool opens its own sheet for the HTTP request. The WebSocket request and the collection
    // item open none.
    const std::vector<Case> cases {
        { request, true, Sheet { Sheet::Burst { workspace->id(), "a.yml" } } },
        { request, false, Sheet { Sheet::Paginate { workspace->id(), "a.yml" } } },
        { socket, true, std::nullopt },
        { std::string(Selection::collectionItem), false, std::nullopt },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.selected.value_or("nothing"));
        // Closed before each row, or the sheet of an earlier row would still be there and make a
        // refusal look like an opening.
        model->setSheet(std::nullopt);
        model->setSelection(Selection { workspace->id(), *row.selected });
        if (row.burst)
            model->openBurst();
        else
            model->openFetchAllPages();
        EXPECT_EQ(model->sheet(), row.sheet);
    }
}

}  // namespace vellumbry::app::testing

namespace vellumbry::app::testing {
namespace {

// A collection whose request "upload.yml" posts a body file to a server that answers with the
// body it got, and a file outside the collection folder.
struct SendingFilesFixture : ::testing::Test {
    // Answers with the body it received, so the response shows which bytes of the file were sent.
    vellumbry::testing::TestHTTPServer server { [](Exchange& exchange) {
        exchange.respond(200, {}, exchange.request.body);
    } };
    AppHarness harness;
    std::unique_ptr<AppModel> model;
    std::filesystem::path outside;

    void SetUp() override
    {
        // Below the harness's home, but beside the collection folder and not in it, which is the
        // case the app has to ask about.
        outside = harness.home / "Pictures" / "photo.txt";
        std::filesystem::create_directories(outside.parent_path());
        writeFileAtomically(outside, "photo bytes");
        makeCollection(harness.home / "api", "API", { { "upload.yml", server.url("/upload") } });
        start();
    }
    // Ends the old model before it makes the new one, as a restart does. Assigning alone would
    // have both alive for a moment, on the same data.
    void start()
    {
        model.reset();
        model = harness.start();
    }
    // Looked up with each use and not kept, because a restart or a reload replaces the workspace.
    // at() throws if no collection is open.
    Workspace& workspace() const { return *model->workspaces().at(0); }
    void useFile(const std::string& path, const std::string& id = "upload.yml")
    {
        APIRequest request = model->request(id, workspace());
        request.method = "POST";
        request.body.mode = Body::Mode::file;
        request.body.files = { FileVariant(path, "text/plain") };
        model->updateRequest(request, workspace());
    }
    // The body the server got, or the error the send ended with; none when nothing was sent.
    std::optional<std::string> send(const std::string& id = "upload.yml")
    {
        model->send(id, workspace());
        // A send that was refused creates no state, which is how it is told from one that failed.
        // This holds as long as the request hasn't been sent before in the test, since an earlier
        // state would still be there.
        if (!model->hasRunState(id, workspace()))
            return std::nullopt;
        RunState& state = model->runState(id, workspace());
        EXPECT_TRUE(pumpUntil([&] { return !state.running; }));
        if (state.response)
            return state.response->body;
        return state.error;
    }
};

} // namespace

// A file chosen in the file panel and used where it is goes out with the request, also after the
// app starts again: the choice is kept in the app's own data, not in the collection.
TEST_F(SendingFilesFixture, AFileChosenInThePanelIsSentAlsoAfterARestart)
{
    model->openCollection(harness.home / "api", true);
    // The fake panel returns this path, and askAnswer is the index of the button pressed in the
    // question that follows.
    harness.dialogs->nextFile = outside;
    harness.dialogs->askAnswer = 1; // "Use Where It Is"
    const auto chosen = model->pickFileForCollection(workspace());
    ASSERT_EQ(chosen, outside.string());
    useFile(*chosen);
    model->saveAll();
    EXPECT_EQ(send(), "photo bytes");

    start();
    // The number of questions is noted after the restart; if it doesn't change, the file was sent
    // without asking again.
    const std::size_t questions = harness.dialogs->questions.size();
    EXPECT_EQ(send(), "photo bytes");
    EXPECT_EQ(harness.dialogs->questions.size(), questions);
}

// A path that came with the request (here pasted) is sent only once the user agrees in a question
// that names the file; the answer holds for that collection and no other.
TEST_F(SendingFilesFixture, APastedPathIsSentOnlyOnceTheUserAgreesForThatCollection)
{
    Workspace* api = model->openCollection(harness.home / "api", true);
    // The request is imported into the collection that is selected, so the selection is set first.
    model->setSelection(Selection { api->id(), "request:upload.yml" });
    ASSERT_EQ(model->importCurl("curl -F 'f=@" + outside.string() + "' " + server.url("/upload")), std::nullopt);
    // The import has selected the new request, and its id is read from there because the app chose
    // it.
    const std::string pasted = model->selection()->requestID().value();

    harness.dialogs->askAnswer = 1; // "Cancel"
    EXPECT_EQ(send(pasted), std::nullopt);
    ASSERT_FALSE(harness.dialogs->questions.empty());
    EXPECT_NE(harness.dialogs->questions.back().find("\u201C" + outside.string() + "\u201D"), std::string::npos)
        << harness.dialogs->questions.back();
    EXPECT_EQ(harness.dialogs->askedButtons.back(), (std::vector<std::string> { "Send File", "Cancel" }));
    EXPECT_EQ(harness.dialogs->defaultButtons.back(), 1u); // Return answers Cancel

    harness.dialogs->askAnswer = 0; // "Send File"
    const auto sent = send(pasted);
    ASSERT_TRUE(sent);
    // The file is a part of a multipart body with boundaries and headers around it, so it is
    // searched for and not compared.
    EXPECT_NE(sent->find("photo bytes"), std::string::npos) << *sent;
    const std::size_t questions = harness.dialogs->questions.size();
    // The second send of the same file goes out with no further question.
    EXPECT_NE(send(pasted)->find("photo bytes"), std::string::npos);
    EXPECT_EQ(harness.dialogs->questions.size(), questions);

    // Another collection naming the same file asks again.
    makeCollection(harness.home / "clone", "Clone", { { "upload.yml", server.url("/upload") } });
    Workspace* clone = model->openCollection(harness.home / "clone", true);
    APIRequest request = model->request("upload.yml", *clone);
    request.method = "POST";
    request.body.mode = Body::Mode::file;
    request.body.files = { FileVariant(outside.string(), "text/plain") };
    model->updateRequest(request, *clone);
    harness.dialogs->askAnswer = 1;
    // Called on the model directly, because the fixture's send works on the first collection and
    // this is the second.
    model->send("upload.yml", *clone);
    EXPECT_EQ(harness.dialogs->questions.size(), questions + 1);
    EXPECT_FALSE(model->hasRunState("upload.yml", *clone));
}

// Why a body file was not sent, in words that fit: never chosen, chosen but gone, or no path.
TEST_F(SendingFilesFixture, AnUnreadableFileIsExplainedByWhatHappenedToIt)
{
    model->openCollection(harness.home / "api", true);
    const std::string gone = (harness.home / "Pictures" / "gone.txt").string();
    writeFileAtomically(gone, "soon gone");
    harness.dialogs->nextFile = gone;
    harness.dialogs->askAnswer = 1; // "Use Where It Is"
    ASSERT_TRUE(model->pickFileForCollection(workspace()));
    // Removed only after it was chosen: the app may send it but can't read it any more. The file
    // "missing" is the other way round, as it was never chosen.
    std::filesystem::remove(gone);
    const std::string missing = (harness.home / "Downloads" / "missing.txt").string();

    struct Case {
        std::string path;
        std::string error;
    };
    // Four reasons with four texts: a path nobody chose, a chosen file that is gone, an empty
    // path, and a relative path that leads out of the folder. The last one exists as photo.txt, so
    // it is refused for where it lies, not for being absent.
    const Case cases[] = {
        { missing,
            "Vellumbry sends \u201C" + missing
                + "\u201D only once you have chosen it: it is outside the collection folder. Choose the file, or "
                  "move it into the collection folder." },
        { gone,
            "Vellumbry can\u2019t read \u201C" + gone
                + "\u201D. Choose the file again, or move it into the collection folder." },
        { "", "A file of the request\u2019s body has no path. Choose the file to send." },
        { "../Pictures/photo.txt",
            "Vellumbry doesn\u2019t send \u201C../Pictures/photo.txt\u201D: the path leads out of the collection "
            "folder, and only files you choose are sent from outside it. Choose the file, or move it into the "
            "collection folder." },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.path);
        useFile(entry.path);
        EXPECT_EQ(send(), entry.error);
        // The path is kept exactly as it stands in the request, also when it is empty or relative.
        EXPECT_EQ(model->runState("upload.yml", workspace()).unreadableFile, entry.path);
    }
}

// The questions about outside files are window-modal: while the first is up the collection
// folder changes and is read in again. The second question and the send still go by the request
// as it was when Send was pressed, and read nothing of the collection that was replaced.
TEST_F(SendingFilesFixture, AFolderChangeBetweenTheQuestionsAboutTwoFilesLosesNothing)
{
    const std::string second = (harness.home / "Pictures" / "second.txt").string();
    writeFileAtomically(second, "second bytes");
    model->openCollection(harness.home / "api", true);
    APIRequest request = model->request("upload.yml", workspace());
    request.name = "Upload both";
    request.method = "POST";
    request.body.mode = Body::Mode::multipart;
    // Two fields with one outside file each, so that the send has to ask twice.
    request.body.multipart = { MultipartField("a", "", { outside.string() }, true),
        MultipartField("b", "", { second }, true) };
    model->updateRequest(request, workspace());
    // Saved first, so the reload below meets a file that agrees with the model and no waiting
    // edit.
    model->saveAll();

    const std::filesystem::path other = harness.home / "api" / "other.yml";
    int asked = 0;
    harness.dialogs->askAnswer = 0; // "Send File"
    harness.dialogs->whileAsking = [&](const std::string&) {
        // Only the first question changes the folder; the second is answered at once.
        if (++asked != 1)
            return;
        // Someone else's change to the folder, read in while the question waits.
        CollectionFiles::saveRequest(APIRequest("other.yml", "Other", RequestKind::http, "GET", "http://a.test"),
            harness.home / "api");
        // Two things are needed in turn: real events, which report the change to the folder, and
        // the fake timers, which hold back the reload. As the report can come at any time, both
        // are repeated until the new request appears.
        EXPECT_TRUE(pumpUntil([&] {
            harness.timers->advance(AppModel::watchDelay);
            return workspace().collection().request("other.yml") != nullptr;
        }));
    };
    const auto sent = send();
    ASSERT_EQ(asked, 2);
    // The second question names the file and the request as they were when the send began,
    // although the collection has been read in again since.
    EXPECT_EQ(harness.dialogs->questions.back(), "Send \u201C" + second + "\u201D with \u201CUpload both\u201D?");
    ASSERT_TRUE(sent);
    EXPECT_NE(sent->find("photo bytes"), std::string::npos) << *sent;
    EXPECT_NE(sent->find("second bytes"), std::string::npos) << *sent;
    EXPECT_TRUE(std::filesystem::exists(other));
}

} // namespace vellumbry::app::testing
