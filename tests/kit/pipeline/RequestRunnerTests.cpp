/*
 * Drives whole request runs against small local servers and checks both what arrived there and
 * what the run reported. A test usually builds its input with one request nested two folders deep,
 * hands it to a runner, then compares the outcome's response, logs, test results, variables and
 * error text with what the server recorded. Scripts log their names or set headers and variables,
 * so their order and effect can be read back afterwards. Cancellation, size-limit and redirect
 * cases set up their own tokens, clients or servers, because they depend on when or where
 * something happens.
 */
#include "pipeline/RequestRunner.h"

#include "support/LocalHTTPServer.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace vellumbry {
namespace {

using testing::LocalHTTPServer;
using testing::TestHTTPServer;
using namespace std::chrono_literals;

// The requests a server saw, in arrival order.
class Seen {
public:
    void add(const LocalHTTPServer::Request& request)
    {
        // The lock is needed because one thread can poll the list while a request is being added,
        // as the cancelling thread of the slow-test case does.
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    std::vector<LocalHTTPServer::Request> all()
    {
        // Returns a copy made under the lock, so the caller can index it while more requests come
        // in. Two calls can therefore give lists of different length.
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::mutex mutex_; // guards requests_
    std::vector<LocalHTTPServer::Request> requests_;
};

// Member order matters: the server's handler writes to seen through the captured this, so seen is
// declared first and destroyed last. The captured pointer also means a fixture has to stay where
// it was built.
struct Fixture {
    Seen seen;
    LocalHTTPServer server { [this](const LocalHTTPServer::Request& request) {
        seen.add(request);
        return LocalHTTPServer::Response { 200, { { "Content-Type", "application/json" } },
            "{\"id\":7,\"name\":\"Ada\"}" };
    } };
    RequestRunner runner { std::make_shared<HTTPClient>() };
};

// Fills just the before-request slot; after() does the same for the after-response and tests
// slots, so a call site shows which phase a script belongs to.
Scripts before(std::string code)
{
    Scripts scripts;
    scripts.beforeRequest = std::move(code);
    return scripts;
}

Scripts after(std::string code, std::string tests = {})
{
    Scripts scripts;
    scripts.afterResponse = std::move(code);
    scripts.tests = std::move(tests);
    return scripts;
}

// A collection with the request at "api/users/get.yml" inside the folders "api" and "api/users".
RunInput input(
    const std::string& url, Scripts collectionScripts = {}, Scripts outer = {}, Scripts inner = {}, Scripts own = {})
{
    // The tree is built from the inside out, and each level gets its scripts before the next level
    // wraps it. The method is lower case on purpose: the first test expects the prepared request
    // to say "GET".
    APIRequest request("api/users/get.yml", "Get user", RequestKind::http, "get", url);
    request.scripts = std::move(own);
    APIFolder users("api/users", "users", { CollectionItem(request) });
    users.defaults.scripts = std::move(inner);
    APIFolder api("api", "api", { CollectionItem(users) });
    api.defaults.scripts = std::move(outer);
    APICollection collection("Shop", { CollectionItem(api) });
    collection.defaults.scripts = std::move(collectionScripts);

    // Scripts are on by default; a test that wants them off clears scriptsEnabled afterwards.
    RunInput made { request, collection, SendContext(), true };
    // These starting values show up again in the outcome, so a test that compares whole maps has
    // to list base and run next to whatever its scripts set.
    made.context.environment = { { "base", "env-value" } };
    made.context.environmentName = "Staging";
    made.context.runtime = { { "run", "1" } };
    made.context.defaultTimeout = 20;
    return made;
}

// Drops the level and keeps the order, which is what the script order checks rely on.
std::vector<std::string> texts(const std::vector<LogLine>& logs)
{
    std::vector<std::string> lines;
    for (const LogLine& line : logs)
        lines.push_back(line.text);
    return lines;
}

TEST(RequestRunnerTests, ScriptsRunAroundTheSendInChainOrder)
{
    Fixture fixture;
    // The path is resolved after the before-request scripts: the outer folder's script sets id to
    // 7, so /users/{{id}} reaches the server as /users/7. The request's own script runs later
    // still and reads the same variable to build the token "7!".
    RunInput sent = input(fixture.server.url("/users/{{id}}"),
        before("console.log('collection'); req.setHeader('X-Trace', 'abc');"),
        before("console.log('outer'); bru.setVar('id', '7');"),
        after("console.log('after inner');", "test('inner test', function () {});"),
        Scripts { "console.log('request'); env.set('token', vars.get('id') + '!');",
            "console.log('after request'); vars.set('seen', String(res.status));",
            "test('status', function () { expect(res.status).to.equal(200); });\n"
            "test('name', function () { pm.expect(pm.response.json().name).to.equal('Bob'); });",
            {} });
    // Set by hand because the collection's argument above already carries a before-request script,
    // and before() fills no other slot.
    sent.collection.defaults.scripts.afterResponse = "console.log('after collection');";
    // The second assertion is disabled. It would fail against a 200 response, so a run that
    // ignored the flag would show up as a fifth result.
    sent.request.assertions = { Assertion("res.body.id", "eq", "7"), Assertion("res.status", "eq", "404", false) };

    const RunOutcome outcome = fixture.runner.run(sent);

    // The streamed message is evaluated only when the assertion fails, which is when error holds a
    // value, so the dereference never meets an empty optional.
    ASSERT_FALSE(outcome.error) << *outcome.error;
    ASSERT_EQ(fixture.seen.all().size(), 1u);
    EXPECT_EQ(fixture.seen.all()[0].target, "/users/7");
    EXPECT_EQ(fixture.seen.all()[0].header("X-Trace"), "abc");
    EXPECT_EQ(outcome.prepared->method, "GET");
    EXPECT_EQ(outcome.response->status, 200);
    // Before-request scripts run from the collection inward and after-response scripts from the
    // request outward, so the collection comes first in one phase and last in the other.
    EXPECT_EQ(texts(outcome.logs),
        (std::vector<std::string> {
            "collection", "outer", "request", "after request", "after inner", "after collection" }));
    // Two tests from the request, one from the inner folder and one enabled assertion make four.
    // Tests follow the outward order too, and assertions come after all of them.
    ASSERT_EQ(outcome.tests.size(), 4u);
    EXPECT_EQ(outcome.tests[0], TestResult("status", true));
    EXPECT_EQ(outcome.tests[1].name, "name");
    EXPECT_EQ(outcome.tests[1].message, "expected \"Ada\" to equal \"Bob\"");
    EXPECT_EQ(outcome.tests[2], TestResult("inner test", true));
    EXPECT_EQ(outcome.tests[3], TestResult("res.body.id eq 7", true));
    EXPECT_EQ(outcome.environment, (ScriptValues { { "base", "env-value" }, { "token", "7!" } }));
    // The script stores String(res.status), so seen is the text "200". The id set before the send
    // is still there after the response phase.
    EXPECT_EQ(outcome.runtime, (ScriptValues { { "id", "7" }, { "run", "1" }, { "seen", "200" } }));
    EXPECT_TRUE(outcome.scriptErrors.empty());
    EXPECT_FALSE(outcome.cancelled || outcome.skippedScripts || outcome.scriptStillRunning);
}

TEST(RequestRunnerTests, AFailingScriptIsRecordedAndTheSendGoesOn)
{
    Fixture fixture;
    // The collection's script throws, yet the request's own script further down the chain still
    // runs, which the X-After header proves at the server.
    const RunOutcome outcome = fixture.runner.run(input(fixture.server.url("/"), before("throw new Error('boom');"), {},
        {}, Scripts { "req.setHeader('X-After', 'yes');", "", "", {} }));
    EXPECT_EQ(outcome.scriptErrors, (std::vector<std::string> { "Error: boom (line 1)" }));
    ASSERT_EQ(fixture.seen.all().size(), 1u);
    EXPECT_EQ(fixture.seen.all()[0].header("X-After"), "yes");
    EXPECT_EQ(outcome.response->status, 200);
}

// With scripts off the request is still sent, and the outcome's variables equal the ones passed
// in. skippedScripts reports whether anything was left out, while hasScripts answers a narrower
// question from the request and collection alone.
TEST(RequestRunnerTests, ScriptsOffRunNothingAndSaySoWhenSomethingWouldHave)
{
    Fixture fixture;
    RunInput sent = input(fixture.server.url("/"), before("req.setHeader('X-Script', 'ran');"));
    sent.scriptsEnabled = false;
    const RunOutcome outcome = fixture.runner.run(sent);
    EXPECT_TRUE(outcome.skippedScripts);
    EXPECT_EQ(fixture.seen.all()[0].header("X-Script"), "");
    EXPECT_TRUE(outcome.tests.empty());
    EXPECT_EQ(outcome.environment, sent.context.environment);
    EXPECT_EQ(outcome.runtime, sent.context.runtime);

    // Blank scripts and no assertion: nothing to skip. An enabled assertion counts even with a
    // blank expression, though it is nothing the trust question needs to ask about.
    RunInput blank = input(fixture.server.url("/"), before(" \n\t "));
    blank.scriptsEnabled = false;
    EXPECT_FALSE(fixture.runner.run(blank).skippedScripts);
    EXPECT_FALSE(RequestRunner::hasScripts(blank.request, blank.collection));
    blank.request.assertions = { Assertion(" ", "eq", "1") };
    // The two answers part here: an enabled assertion whose expression is a single space counts as
    // skipped work but not as a script.
    EXPECT_TRUE(fixture.runner.run(blank).skippedScripts);
    EXPECT_FALSE(RequestRunner::hasScripts(blank.request, blank.collection));
    blank.request.assertions = { Assertion("res.status", "eq", "200") };
    EXPECT_TRUE(RequestRunner::hasScripts(blank.request, blank.collection));
    // With the request's assertions cleared, only the collection's tests remain, so this shows
    // that hasScripts looks beyond the request itself.
    blank.collection.defaults.scripts.tests = "test('x', function () {});";
    blank.request.assertions.clear();
    EXPECT_TRUE(RequestRunner::hasScripts(blank.request, blank.collection));
}

TEST(RequestRunnerTests, ABuildFailureSendsNothing)
{
    Fixture fixture;
    // The URL is checked after the before-request scripts, which is why "ran" is logged although
    // nothing can be built from the empty address.
    RunInput empty = input("", before("console.log('ran');"));
    const RunOutcome outcome = fixture.runner.run(empty);
    EXPECT_EQ(outcome.error, "Enter a URL to send the request to.");
    EXPECT_FALSE(outcome.prepared);
    EXPECT_EQ(texts(outcome.logs), std::vector<std::string> { "ran" });

    RunInput file = input(fixture.server.url("/"));
    file.request.method = "POST";
    file.request.body.mode = Body::Mode::file;
    file.request.body.files = { FileVariant("missing/body.bin", "application/octet-stream", true) };
    const RunOutcome unreadable = fixture.runner.run(file);
    // A body file that can't be read is reported by its path as the request names it, and the run
    // stops before prepared is set.
    EXPECT_EQ(unreadable.unreadableFile, "missing/body.bin");
    EXPECT_FALSE(unreadable.prepared);
    EXPECT_TRUE(fixture.seen.all().empty());
}

TEST(RequestRunnerTests, AFailedSendRunsNoAfterResponseScripts)
{
    // The inner scope destroys the server before the run starts, leaving a port number that was
    // just in use and now has no listener. That gives a refused connection without guessing a free
    // port.
    std::uint16_t closedPort = 0;
    {
        LocalHTTPServer gone([](const LocalHTTPServer::Request&) { return LocalHTTPServer::Response {}; });
        closedPort = gone.port();
    }
    RequestRunner runner(std::make_shared<HTTPClient>());
    const RunOutcome outcome = runner.run(input("http://127.0.0.1:" + std::to_string(closedPort) + "/",
        before("console.log('before');"), {}, {}, after("console.log('after');", "test('t', function () {});")));
    EXPECT_EQ(outcome.error, "Couldn’t connect to 127.0.0.1. Is the server running?");
    EXPECT_FALSE(outcome.localNetworkBlocked);
    // The request was built before the connection failed, so prepared is set while response is
    // not. The log stops at "before", since after-response scripts and tests need a response.
    EXPECT_TRUE(outcome.prepared);
    EXPECT_FALSE(outcome.response);
    EXPECT_TRUE(outcome.tests.empty());
    EXPECT_EQ(texts(outcome.logs), std::vector<std::string> { "before" });
}

TEST(RequestRunnerTests, AResponsePastTheLimitIsKeptWithTheSentenceAndJudgedByNoTest)
{
    // The body is 3 MiB and the client below is limited to 1024 * 1024 = 1048576 bytes, so reading
    // stops a third of the way through.
    LocalHTTPServer server([](const LocalHTTPServer::Request&) {
        return LocalHTTPServer::Response { 200, {}, std::string(3 * 1024 * 1024, 'a') };
    });
    RequestRunner runner(
        std::make_shared<HTTPClient>(HTTPClient::AllowInsecure(), nullptr, [] { return 1024 * 1024; }));
    const RunOutcome outcome
        = runner.run(input(server.url("/"), {}, {}, {}, after("console.log('after');", "test('t', function () {});")));
    // The cut-off body is kept together with the error, but neither the after-response script nor
    // the test runs, since they would be judging an incomplete body.
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->body.size(), 1024u * 1024);
    EXPECT_EQ(outcome.error, "The response is larger than 1 MiB, so Vellumbry stopped reading it there.");
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(outcome.tests.empty());
    EXPECT_TRUE(outcome.logs.empty());
}

TEST(RequestRunnerTests, ACancelledWaitForABeforeRequestScriptSendsNothing)
{
    Fixture fixture;
    const CancelToken cancel;
    // Cancelling before the run starts removes any race: the wait for the script is given up
    // whatever the script's speed.
    cancel.cancel();
    RunInput sent = input(fixture.server.url("/"), before("env.set('late', 'yes');"));
    const RunOutcome outcome = fixture.runner.run(sent, {}, cancel);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.scriptStillRunning);
    EXPECT_EQ(outcome.error, std::string(RequestRunner::abandonedScriptText));
    EXPECT_FALSE(outcome.prepared);
    // The script would set late, so comparing the whole map with the input shows that none of its
    // changes were taken over.
    EXPECT_EQ(outcome.environment, sent.context.environment) << "the abandoned script's result is dropped";
    EXPECT_TRUE(fixture.seen.all().empty());
}

TEST(RequestRunnerTests, CancellingASlowTestKeepsTheResponse)
{
    Fixture fixture;
    const CancelToken cancel;
    // Slow rather than endless, so the thread it keeps is done before the test ends.
    RunInput sent = input(fixture.server.url("/"), {}, {}, {},
        after("", "test('slow', function () { var end = Date.now() + 1000; while (Date.now() < end) {} });"));
    // Waits until the server has seen the request, then 50 ms more so the response can arrive and
    // the test script can start. The script spins for 1000 ms, which leaves a wide window for the
    // cancel to land inside it.
    std::thread canceller([&] {
        while (fixture.seen.all().empty())
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(50ms);
        cancel.cancel();
    });
    const RunOutcome outcome = fixture.runner.run(sent, {}, cancel);
    canceller.join();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.scriptStillRunning);
    EXPECT_EQ(outcome.error, std::string(RequestRunner::abandonedScriptText));
    // The response was complete before the cancel, so it survives. The unfinished test leaves no
    // result, not even a failed one.
    EXPECT_EQ(outcome.response->status, 200);
    EXPECT_TRUE(outcome.tests.empty());
    // The abandoned script spins for 1000 ms at the longest, so 1500 ms lets its thread finish
    // before the test returns.
    std::this_thread::sleep_for(1500ms);
}

TEST(RequestRunnerTests, AStoppedStreamStillRunsItsScriptsAndTests)
{
    // The server sends one event and then holds the stream open for up to 30 seconds, so it is the
    // client's cancel that ends the exchange early.
    TestHTTPServer server([](TestHTTPServer::Exchange& exchange) {
        exchange.startStream(200, { { "Content-Type", "text/event-stream" } });
        exchange.write("data: one\n\n");
        exchange.waitForStop(30s);
    });
    RequestRunner runner(std::make_shared<HTTPClient>());
    RunInput sent = input(server.url("/events"), {}, {}, {},
        after("console.log('received ' + res.body.length);",
            "test('first event', function () { expect(res.body).to.include('data: one'); });"));
    const CancelToken cancel;
    std::atomic<int> events { 0 };
    // The first event cancels the token passed for the send. For a stream this means "stop
    // reading": the run goes on to its scripts and doesn't count as cancelled.
    const RunOutcome outcome = runner.run(
        sent,
        [&](const SSEEvent&) {
            ++events;
            cancel.cancel();
        },
        cancel);

    EXPECT_EQ(events, 1);
    ASSERT_TRUE(outcome.response);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_FALSE(outcome.scriptStillRunning);
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(outcome.tests.size(), 1u);
    EXPECT_EQ(outcome.tests[0], TestResult("first event", true));
    // The script sees the raw stream text, not just the event's data: "data: one" is 9 characters
    // and the two line breaks make 11.
    EXPECT_EQ(texts(outcome.logs), std::vector<std::string> { "received 11" });

    // The caller may still give up on those scripts with its second token.
    const CancelToken stop;
    // This token is cancelled before the run, yet the response still arrives, so it acts only on
    // the wait for the scripts after the stream and not on the send.
    const CancelToken abandon;
    abandon.cancel();
    const RunOutcome abandoned = runner.run(
        sent, [&](const SSEEvent&) { stop.cancel(); }, stop, abandon);
    ASSERT_TRUE(abandoned.response);
    EXPECT_TRUE(abandoned.scriptStillRunning);
    EXPECT_EQ(abandoned.error, std::string(RequestRunner::abandonedScriptText));
}

TEST(RequestRunnerTests, HeadersCarryingTheAuthOrAKeyringValueStayWithTheOrigin)
{
    Seen elsewhere;
    // Declared before origin because origin's handler asks it for its URL, so it has to be there
    // first and go last. The two servers listen on different ports, which makes the 307 redirect
    // cross to another origin.
    LocalHTTPServer other([&](const LocalHTTPServer::Request& request) {
        elsewhere.add(request);
        return LocalHTTPServer::Response { 200, {}, "landed" };
    });
    Seen home;
    LocalHTTPServer origin([&](const LocalHTTPServer::Request& request) {
        home.add(request);
        return LocalHTTPServer::Response { 307, { { "Location", other.url("/landed") } }, {} };
    });
    RequestRunner runner(std::make_shared<HTTPClient>());
    // The script copies the plain value, so the header has no {{...}} placeholder left to show
    // where it came from. It still has to be held back from the other server.
    RunInput sent = input(origin.url("/start"), {}, {}, {}, before("req.setHeader('X-Copied', env.get('apiSecret'));"));
    sent.request.auth = Auth::apikey("Ocp-Apim-Subscription-Key", "{{token}}", Auth::Placement::header);
    sent.request.headers = { KeyValue("X-Request-Sig", "{{apiSecret}}"), KeyValue("X-Plain", "p") };
    sent.context.secrets = { { "token", "t0k" } };
    sent.context.environmentSecrets = { { "apiSecret", "sig" } };
    // The value is given twice: environment is where the script reads it, and environmentSecrets
    // is what makes it a secret.
    sent.context.environment["apiSecret"] = "sig";

    const RunOutcome outcome = runner.run(sent);
    ASSERT_TRUE(outcome.response) << outcome.error.value_or("");
    EXPECT_EQ(outcome.response->body, "landed");
    const auto first = home.all();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].header("Ocp-Apim-Subscription-Key"), "t0k");
    EXPECT_EQ(first[0].header("X-Request-Sig"), "sig");
    EXPECT_EQ(first[0].header("X-Copied"), "sig");
    const auto landed = elsewhere.all();
    ASSERT_EQ(landed.size(), 1u);
    // All three reached the first server with their values, so an empty value here means they were
    // dropped at the redirect. X-Plain arriving shows that ordinary headers still follow it.
    for (const char* name : { "Ocp-Apim-Subscription-Key", "X-Request-Sig", "X-Copied" })
        EXPECT_EQ(landed[0].header(name), "") << name;
    EXPECT_EQ(landed[0].header("X-Plain"), "p");
}

TEST(RequestRunnerTests, AssertionsRunAfterTheResponseEvenWithoutScripts)
{
    Fixture fixture;
    RunInput sent = input(fixture.server.url("/"));
    // The expected side of the name check is written with its quotes, and they stay in the
    // result's name. isDefined has no expected side, so its result name ends at the operator.
    sent.request.assertions = { Assertion("res.status", "eq", "200"), Assertion("res.body.name", "eq", "\"Ada\""),
        Assertion("res.status", "isDefined", "") };
    const RunOutcome outcome = fixture.runner.run(sent);
    ASSERT_EQ(outcome.tests.size(), 3u);
    EXPECT_EQ(outcome.tests[0], TestResult("res.status eq 200", true));
    EXPECT_EQ(outcome.tests[1], TestResult("res.body.name eq \"Ada\"", true));
    EXPECT_EQ(outcome.tests[2], TestResult("res.status isDefined", true));
    EXPECT_FALSE(outcome.skippedScripts);
}

TEST(RequestRunnerTests, ScriptChainRunsFromTheCollectionInward)
{
    const RunInput sent = input("http://x.test", before("c"), before("outer"), before("inner"), before("own"));
    const auto chain = RequestRunner::scriptChain(sent.request, sent.collection);
    std::vector<std::string> order;
    for (const Scripts& scripts : chain)
        order.push_back(scripts.beforeRequest);
    EXPECT_EQ(order, (std::vector<std::string> { "c", "outer", "inner", "own" }));

    APIRequest loose("top.yml", "Top", RequestKind::http, "GET", "http://x.test");
    // A request found in no folder still gets a chain of two: the collection's scripts and its
    // own.
    EXPECT_EQ(RequestRunner::scriptChain(loose, APICollection("Empty")).size(), 2u);
}

TEST(RequestRunnerTests, EnvironmentValuesTakeSecretsThenOverrides)
{
    // One variable per rule: the second host replaces the first, token takes its stored secret,
    // and missing has no stored secret, so it becomes empty instead of falling back to "x".
    // Disabled variables are left out, even hidden, which has a stored secret. The override wins
    // over the plain value of pinned.
    APIEnvironment environment("staging.yml", "Staging", std::nullopt,
        { Variable("host", "api.test"), Variable("token", "", true, true), Variable("missing", "x", true, true),
            Variable("off", "1", false), Variable("host", "later"), Variable("pinned", "plain"),
            Variable("hidden", "", false, true) });
    const SendContext::Values values
        = resolvedValues(environment, { { "token", "t0k" }, { "hidden", "h" } }, { { "pinned", "override" } });
    EXPECT_EQ(values,
        (SendContext::Values { { "host", "later" }, { "token", "t0k" }, { "missing", "" }, { "pinned", "override" } }));
}

} // namespace
} // namespace vellumbry
