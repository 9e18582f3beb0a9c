#include "ScriptFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumbry {
namespace {

using testing::afterState;
using testing::beforeState;

using Headers = std::vector<std::vector<std::string>>;

ScriptState runClean(const std::string& script, const ScriptState& state)
{
    ScriptState result = ScriptRunner::run(script, state);
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    return result;
}

TEST(Prelude, RequestHeadersKeepTheirNamesAndOrder)
{
    const ScriptState result = runClean("req.setHeader('content-type', 42);\n"
                                        "req.setHeader('X-New', {a: 1});\n"
                                        "req.headers['x-trace'] = 'ignored';\n"
                                        "req.deleteHeader('X-TRACE');\n"
                                        "req.setHeaders({Accept: 'text/plain', 'X-New': null});",
        beforeState());
    EXPECT_EQ(
        result.request.headers, (Headers { { "Content-Type", "42" }, { "X-New", "" }, { "Accept", "text/plain" } }));
}

TEST(Prelude, DeleteHeaderRemovesTheFirstMatchOnly)
{
    ScriptState state = beforeState();
    state.request.headers = { { "A", "1" }, { "a", "2" } };
    EXPECT_EQ(runClean("req.deleteHeader('a'); console.log(req.getHeader('A'));", state).request.headers,
        (Headers { { "a", "2" } }));
}

TEST(Prelude, RequestURLMethodAndBody)
{
    const ScriptState result = runClean("req.url = req.getUrl() + '?q=1';\n"
                                        "req.method = 'patch';\n"
                                        "console.log(req.body.name, req.getName(), typeof req.headers);\n"
                                        "req.setBody({name: 'Grace', n: [1]});",
        beforeState());
    EXPECT_EQ(result.request.url, "https://api.example.test/users/{{id}}?q=1");
    EXPECT_EQ(result.request.method, "PATCH");
    EXPECT_EQ(result.request.body, "{\n  \"name\": \"Grace\",\n  \"n\": [\n    1\n  ]\n}");
    EXPECT_EQ(result.logs.at(0).text, "Ada Get user object");
}

TEST(Prelude, UnparsableJSONBodyReadsAsText)
{
    ScriptState state = beforeState();
    state.request.body = "{not json";
    EXPECT_EQ(runClean("console.log(typeof req.getBody(), req.body);", state).logs.at(0).text, "string {not json");
    state.request.bodyKind = "text";
    state.request.body = "[1]";
    EXPECT_EQ(runClean("console.log(typeof req.getBody());", state).logs.at(0).text, "string");
}

TEST(Prelude, ResponseIsACopyWithParsedBody)
{
    ScriptState state = afterState();
    state.response->headers = { { "X-Dup", "first" }, { "x-dup", "second" }, { "Content-Type", "application/json" } };
    const ScriptState result = runClean("res.status = 500; res.body.id = 8;\n"
                                        "console.log(res.getStatus(), res.getBody().id, res.headers['x-dup'],"
                                        " res.getHeader('X-DUP'), res.getHeader('x-dup'), res.responseTime,"
                                        " res.getSize(), res.getStatusText(), response === res);",
        state);
    // The body is one parsed value: a script's change to it is what later reads see.
    EXPECT_EQ(result.logs.at(0).text, "200 8 second first first 42 38 OK true");
    EXPECT_EQ(result.response, state.response);
}

TEST(Prelude, ResponseBodyThatIsNotJSONStaysText)
{
    ScriptState state = afterState();
    state.response->body = "<html>";
    EXPECT_EQ(runClean("console.log(res.body, res.getBody() === res.body);", state).logs.at(0).text, "<html> true");
}

TEST(Prelude, AssigningTheResponseBodyChangesOnlyThatProperty)
{
    const ScriptState result = runClean(
        "res.body = 'mine';\nconsole.log(res.body, typeof res.getBody(), res.getBody().id, pm.response.json().id);",
        afterState());
    EXPECT_EQ(result.logs.at(0).text, "mine object 7 7");
}

TEST(Prelude, ResponseIsUndefinedBeforeTheResponse)
{
    const ScriptState result
        = ScriptRunner::run("console.log(typeof res, typeof pm.response);\nres.getStatus();", beforeState());
    EXPECT_EQ(result.logs.at(0).text, "undefined undefined");
    EXPECT_EQ(result.errors,
        std::vector<std::string> { "TypeError: undefined is not an object (evaluating 'res.getStatus') (line 2)" });
}

TEST(Prelude, StoresKeepStrings)
{
    const ScriptState result
        = runClean("env.set('n', null); env.set('o', {a: [1, 'x']}); env.set(5, true);\n"
                   "vars.set('__proto__', 'odd');\n"
                   "const copy = env.toObject(); copy.base = 'changed';\n"
                   "console.log(env.has('base'), env.has('nope'), env.get('nope'), env.get('base'),"
                   " env.name, bru.getEnvName());",
            beforeState());
    EXPECT_EQ(result.env.at("n"), "");
    EXPECT_EQ(result.env.at("o"), R"({"a":[1,"x"]})");
    EXPECT_EQ(result.env.at("5"), "true");
    EXPECT_EQ(result.env.at("base"), "https://api.example.test");
    EXPECT_EQ(result.vars.at("__proto__"), "odd");
    EXPECT_EQ(result.logs.at(0).text, "true false undefined https://api.example.test Staging Staging");
}

TEST(Prelude, InterpolationPrefersRuntimeValuesAndLeavesUnknownNames)
{
    ScriptState state = beforeState();
    state.env["id"] = "env-id";
    state.vars["loop"] = "{{id}}";
    const ScriptState result
        = runClean("console.log(bru.interpolate('{{ base }}/u/{{id}}/{{missing}}/{{loop}}/{{}}'));\n"
                   "console.log(pm.variables.replceIn === undefined, pm.variables.replaceIn(5));",
            state);
    EXPECT_EQ(result.logs.at(0).text, "https://api.example.test/u/7/{{missing}}/{{id}}/{{}}");
    EXPECT_EQ(result.logs.at(1).text, "true 5");
}

TEST(Prelude, ConsoleRendersEachArgument)
{
    const ScriptState result = runClean("console.log('a', 1, {b: [2]}, undefined, new RangeError('far'));\n"
                                        "console.debug(); console.error(null); console.info(f => f);",
        beforeState());
    ASSERT_EQ(result.logs.size(), 4u);
    EXPECT_EQ(result.logs[0], LogLine("log", "a 1 {\n  \"b\": [\n    2\n  ]\n} undefined RangeError: far"));
    EXPECT_EQ(result.logs[1], LogLine("debug", ""));
    EXPECT_EQ(result.logs[2], LogLine("error", "null"));
    EXPECT_EQ(result.logs[3], LogLine("info", "f => f"));
}

// A promise that is already rejected settles in fewer steps than an async function that awaits.
TEST(Prelude, TestsRecordResultsInOrderOfSettling)
{
    const ScriptState result = runClean("test('async', async function () { await bru.sleep(1000); });\n"
                                        "test('sync', function () {});\n"
                                        "test('throws', function () { throw new Error('broken'); });\n"
                                        "test('throws text', function () { throw 'just text'; });\n"
                                        "test('rejects', function () { return Promise.reject(new Error('later')); });\n"
                                        "test('pending', function () { return new Promise(function () {}); });\n"
                                        "test(42, function () {});",
        afterState());
    EXPECT_EQ(result.tests,
        (std::vector<TestResult> { TestResult("sync", true), TestResult("throws", false, "broken"),
            TestResult("throws text", false, "just text"), TestResult("42", true),
            TestResult("rejects", false, "later"), TestResult("async", true) }));
}

TEST(Prelude, AsyncTestThatAwaitsThenSetsAValueSeesItApplied)
{
    const ScriptState result = runClean("test('token', async () => {\n"
                                        "  const token = await Promise.resolve(res.getBody().name);\n"
                                        "  pm.environment.set('token', token);\n"
                                        "});",
        afterState());
    EXPECT_EQ(result.env.at("token"), "Ada");
    EXPECT_EQ(result.tests, std::vector<TestResult> { TestResult("token", true) });
}

// A Postman after-response script as users write it.
TEST(Prelude, PostmanScripts)
{
    const ScriptState result = runClean(R"(
pm.test("Status code is 200", function () {
    pm.response.to.have.status(200);
});
pm.test("Body", function () {
    const json = pm.response.json();
    pm.expect(json.name).to.eql("Ada");
    pm.expect(json).to.have.property("tags").that.is.an("array").with.lengthOf(2);
    pm.expect(pm.response.text()).to.include('"id":7');
});
pm.test("Headers", () => {
    pm.response.to.have.header("Content-Type");
    pm.response.to.be.ok;
    pm.response.to.be.json;
    pm.expect(pm.response.headers.get("x-rate")).to.equal("10");
    pm.expect(pm.response.headers.has("X-Missing")).to.be.false;
    pm.expect(pm.response.responseTime).to.be.below(500);
    pm.expect(pm.response.code).to.equal(200);
    pm.expect(pm.response.status).to.equal("OK");
});
pm.test("Status text", () => pm.response.to.have.status("Created"));
pm.test("Wrong status", () => pm.response.to.have.status(404));
pm.test("Missing header", () => pm.response.to.have.header("X-Missing"));
pm.environment.set("userId", pm.response.json().id);
pm.collectionVariables.set("seen", true);
pm.globals.set("count", 2);
console.log(pm.environment.name, pm.info.requestName, pm.variables.get("base"), pm.variables.get("id"),
    pm.variables.has("token"), pm.environment.get("userId"));
)",
        afterState());
    EXPECT_EQ(result.tests,
        (std::vector<TestResult> { TestResult("Status code is 200", true), TestResult("Body", true),
            TestResult("Headers", true),
            TestResult("Status text", false, "expected response to have status Created but got 200"),
            TestResult("Wrong status", false, "expected response to have status 404 but got 200"),
            TestResult("Missing header", false, "expected response to have header X-Missing") }));
    EXPECT_EQ(result.env.at("userId"), "7");
    EXPECT_EQ(result.vars.at("seen"), "true");
    EXPECT_EQ(result.vars.at("count"), "2");
    EXPECT_EQ(result.logs.at(0).text, "Staging Get user https://api.example.test 7 true 7");
}

TEST(Prelude, PostmanResponseFailures)
{
    ScriptState state = afterState(404);
    state.response->headers = { { "Content-Type", "text/html" } };
    state.response->body = "<p>";
    const ScriptState result = ScriptRunner::run("pm.test('ok', () => pm.response.to.be.ok);\n"
                                                 "pm.test('json', () => pm.response.to.be.json);\n"
                                                 "pm.test('parse', () => pm.response.json());",
        state);
    ASSERT_EQ(result.tests.size(), 3u);
    EXPECT_EQ(result.tests[0].message, "expected response to be OK but got 404");
    EXPECT_EQ(result.tests[1].message, "expected response to be JSON");
    EXPECT_FALSE(result.tests[2].passed);
    EXPECT_TRUE(result.tests[2].message->starts_with("JSON Parse error")) << *result.tests[2].message;
}

TEST(Prelude, PostmanBeforeRequestScript)
{
    const ScriptState result = runClean(R"(
pm.request.headers.add({ key: "X-Req", value: 1 });
pm.request.headers.upsert({ key: "x-trace", value: "new" });
pm.request.headers.remove("Content-Type");
pm.variables.set("stamp", "s1");
console.log(pm.request.url.toString(), String(pm.request.url), pm.request.method,
    pm.request.headers.get("X-REQ"), pm.request.headers.has("nope"));
)",
        beforeState());
    EXPECT_EQ(result.request.headers, (Headers { { "X-Trace", "new" }, { "X-Req", "1" } }));
    EXPECT_EQ(result.vars.at("stamp"), "s1");
    EXPECT_EQ(result.logs.at(0).text,
        "https://api.example.test/users/{{id}} https://api.example.test/users/{{id}} POST 1 false");
}

// A Bruno before-request and after-response script as users write them.
TEST(Prelude, BrunoScripts)
{
    const ScriptState before = runClean(R"(
const token = bru.getEnvVar("token");
req.setHeader("Authorization", `Bearer ${token}`);
req.setUrl(bru.interpolate("{{base}}/users/{{id}}"));
req.setMethod("put");
req.setBody({ name: "Grace" });
bru.setVar("started", "yes");
await bru.sleep(200);
bru.deleteEnvVar("token");
)",
        beforeState());
    EXPECT_EQ(before.request.url, "https://api.example.test/users/7");
    EXPECT_EQ(before.request.method, "PUT");
    EXPECT_EQ(before.request.headers.back(), (std::vector<std::string> { "Authorization", "Bearer t0" }));
    EXPECT_EQ(before.vars.at("started"), "yes");
    EXPECT_FALSE(before.env.contains("token"));

    ScriptState state = before;
    state.response = testing::jsonResponse();
    const ScriptState after = runClean(R"(
const body = res.getBody();
bru.setVar("userName", body.name);
bru.setEnvVar("lastStatus", res.getStatus());
test("status is 200", function () {
  expect(res.getStatus()).to.equal(200);
});
test("has id", () => {
  expect(res.getBody()).to.have.property("id", 7);
  expect(res).to.have.status(200);
  expect(res).to.have.header("content-type");
  expect(res).to.be.json;
  expect(res.getHeader("X-Rate")).to.eql("10");
});
test("has var", () => expect(bru.hasVar("started") && bru.getVar("started") === "yes").to.be.true);
)",
        state);
    EXPECT_EQ(after.vars.at("userName"), "Ada");
    EXPECT_EQ(after.env.at("lastStatus"), "200");
    EXPECT_EQ(after.tests,
        (std::vector<TestResult> {
            TestResult("status is 200", true), TestResult("has id", true), TestResult("has var", true) }));
}

// An Insomnia after-response script as users write it.
TEST(Prelude, InsomniaScripts)
{
    const ScriptState result = runClean(R"(
insomnia.test("Check status", () => {
  insomnia.expect(insomnia.response.code).to.equal(200);
  const json = insomnia.response.json();
  insomnia.expect(json.tags).to.include("b");
});
insomnia.environment.set("fromInsomnia", "1");
insomnia.baseEnvironment.set("base", "2");
console.log(insomnia === pm, pm.baseEnvironment === insomnia.baseEnvironment, insomnia.variables.get("base"));
)",
        afterState());
    EXPECT_EQ(result.tests, std::vector<TestResult> { TestResult("Check status", true) });
    EXPECT_EQ(result.env.at("fromInsomnia"), "1");
    EXPECT_EQ(result.vars.at("base"), "2");
    EXPECT_EQ(result.logs.at(0).text, "true true 2");
}

TEST(Prelude, ErrorsInsidePreludeFunctionsNameThePreludeLine)
{
    // A prelude function that fails deep inside reports the engine's line for the prelude text.
    const ScriptState result
        = ScriptRunner::run("env.set('x', {toJSON() { throw new Error('no json'); }});", beforeState());
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_TRUE(result.errors[0].starts_with("Error: no json (line ")) << result.errors[0];
}

} // namespace
} // namespace vellumbry
