// What screen readers are told when a send ends: the status line in one sentence, which test
// failed, the error as the error page says it, or that it was cancelled. The pane tells it
// through the app's announcement.
#include "ResponseFixture.h"

#include "response/ResponsePane.h"
#include "response/StatusLineText.h"

#include "support/TestHTTPServer.h"

namespace vellumbry::app::testing {
namespace {

using vellumbry::testing::TestHTTPServer;

TEST(SpokenOutcome, theStatusLineInOneSentenceWithTheTestsAndWhichFailed)
{
    HTTPResponse created(201);
    created.statusText = "Created";
    created.timing.total = 0.0034;
    HTTPResponse stream(200);
    stream.statusText = "OK";
    stream.timing.total = 1.25;
    stream.headers = { { "Content-Type", "text/event-stream" } };
    stream.events.resize(2);
    const struct {
        const char* what;
        const HTTPResponse& response;
        std::vector<TestResult> tests;
        StreamEnd end;
        const char* sentence;
    } cases[] = {
        { "no tests", created, {}, StreamEnd::byServer, "201 Created, 3 ms" },
        { "one of two passed", created, { TestResult("status is 201", true), TestResult("status is 200", false) },
            StreamEnd::byServer, "201 Created, 3 ms, 1 of 2 tests passed; \u201Cstatus is 200\u201D failed" },
        { "one test, passed", created, { TestResult("ok", true) }, StreamEnd::byServer,
            "201 Created, 3 ms, 1 of 1 test passed" },
        { "several failed", created, { TestResult("a", false), TestResult("b", false), TestResult("c", true) },
            StreamEnd::byServer, "201 Created, 3 ms, 1 of 3 tests passed; \u201C" "a\u201D and 1 more failed" },
        { "a stream the user stopped", stream, {}, StreamEnd::stoppedByUser, "200 OK, 1.25 s, Stopped after 2 events" },
    };
    for (const auto& each : cases)
        EXPECT_EQ(spokenStatus(each.response, each.tests, each.end), QString::fromUtf8(each.sentence)) << each.what;
}

using PaneSpeaks = ResponseFixture;

TEST_F(PaneSpeaks, theOutcomeOfEachSendAsItEnds)
{
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) { exchange.respond(204); } };
    ResponsePane pane(*model, *workspace, "a.yml");
    const auto spoken = [&] { return harness.desktop->announced; };

    // Nowhere to connect to (the fixture's request): the error.
    model->send("a.yml", *workspace);
    ASSERT_TRUE(waitFor([&] { return !spoken().empty(); }));
    EXPECT_EQ(QString::fromStdString(spoken().back()), QString::fromStdString(*state().error));
    EXPECT_TRUE(spoken().back().starts_with("Couldn\u2019t connect")) << spoken().back();

    // A response: its status line.
    APIRequest request = *workspace->collection().request("a.yml");
    request.url = server.url("/x");
    model->updateRequest(request, *workspace);
    model->send("a.yml", *workspace);
    ASSERT_TRUE(waitFor([&] { return spoken().size() == 2; }));
    EXPECT_TRUE(spoken().back().starts_with("204 No Content, ")) << spoken().back();

    // Cancelled before anything came: only that.
    RunState& run = state();
    run.begin();
    emit run.finished(true);
    EXPECT_EQ(spoken().back(), "Send cancelled.");
    EXPECT_EQ(spoken().size(), 3u);
}

} // namespace
} // namespace vellumbry::app::testing
