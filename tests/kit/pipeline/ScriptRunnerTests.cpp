/*
 * Runs small JavaScript texts through ScriptRunner and checks the ScriptState that comes back. A
 * state goes in with the environment, variables, request and perhaps a response, and the run
 * returns one with the script's changes plus its logs, test results and errors. Script failures
 * are not thrown to the caller but arrive as texts in errors, so a test reads that list even where
 * it expects success. Runs are chained by passing one result as the next input. The last tests
 * cover engines shared between runs and runs on several threads.
 */
#include "pipeline/ScriptRunner.h"

#include "ScriptFixtures.h"
#include "model/DecodeError.h"
#include "transport/HTTPResponse.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;

namespace vellumbry {
namespace {

using testing::afterState;
using testing::beforeState;

TEST(ScriptRunner, ScriptChangesEnvironmentAndRuntimeValues)
{
    // Values that are not strings are turned into text on the way in: the number 1 is stored as
    // "1", and the object {x: 1} as the JSON text {"x":1}.
    const ScriptState result
        = ScriptRunner::run("env.set('a', 1); vars.set('b', {x: 1}); env.unset('token');", beforeState());
    EXPECT_EQ(result.env.at("a"), "1");
    EXPECT_FALSE(result.env.contains("token"));
    EXPECT_EQ(result.vars.at("b"), R"({"x":1})");
    EXPECT_TRUE(result.errors.empty());
}

TEST(ScriptRunner, BlankScriptReturnsTheStateUnchanged)
{
    // The script mixes ASCII whitespace with U+2028, which JavaScript also counts as a line end.
    // The seeded error shows that a blank run neither clears nor adds to what earlier scripts
    // left.
    ScriptState state = beforeState();
    state.errors = { "earlier" };
    EXPECT_EQ(ScriptRunner::run(" \n\t\u2028 \r\n", state), state);
}

TEST(ScriptRunner, ErrorTextsNameTheLineOfTheUsersOwnText)
{
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        { "throw new Error('boom');", "Error: boom (line 1)" },
        { "env.set('a', 'b');\n\nthrow new TypeError('bad');", "TypeError: bad (line 3)" },
        { "throw 'plain text';", "plain text" },
        { "await Promise.resolve();\nnull.x;", "TypeError: null is not an object (evaluating 'null.x') (line 2)" },
        { "expect(1).to.equal(2);", "AssertionError: expected 1 to equal 2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptState result = ScriptRunner::run(c.script, beforeState());
        // Must be an ASSERT, because errors[0] is read next. A failure here leaves the whole test,
        // so the remaining cases do not run; the trace names the script that stopped it.
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0], c.error);
    }
}

TEST(ScriptRunner, SyntaxErrorRunsNothingAndCountsTheUsersLines)
{
    const ScriptState state = beforeState();
    const ScriptState result = ScriptRunner::run("env.set('a', '1');\nif (true) {\n  env.set('b', '2');", state);
    ASSERT_EQ(result.errors.size(), 1u);
    // Only the start and the end are fixed, since the words between them are the engine's own. The
    // full text is printed on failure for that reason.
    EXPECT_TRUE(result.errors[0].starts_with("SyntaxError: ")) << result.errors[0];
    // The engine sees the missing brace where the wrapper closes, one line after the user's last.
    EXPECT_TRUE(result.errors[0].ends_with("(line 4)")) << result.errors[0];
    // The expected state is the input plus the one error. Comparing everything proves that even
    // the complete first line, which sets 'a', did not run.
    ScriptState expected = state;
    expected.errors = result.errors;
    EXPECT_EQ(result, expected);
}

TEST(ScriptRunner, ErrorAfterAwaitKeepsEarlierChangesAndOrder)
{
    // The code after the await runs as a later promise job, so the run has to work through such
    // jobs before it reads the state. The throw stands on the fifth line, and the line count must
    // hold across the await.
    const ScriptState result = ScriptRunner::run(
        "console.log('one');\nenv.set('before', 'yes');\nawait null;\nconsole.warn('two');\nthrow new Error('late');",
        beforeState());
    EXPECT_EQ(result.env.at("before"), "yes");
    ASSERT_EQ(result.logs.size(), 2u);
    EXPECT_EQ(result.logs[0], LogLine("log", "one"));
    EXPECT_EQ(result.logs[1], LogLine("warn", "two"));
    EXPECT_EQ(result.errors, std::vector<std::string> { "Error: late (line 5)" });
}

TEST(ScriptRunner, AwaitRunsSettledPromisesToTheirEnd)
{
    // The script does not await the test() call itself, and its callback pauses once more at
    // "await null". Both the passed result and 'fromTest' are there only if the run carries on
    // until the pending promise jobs are done.
    const ScriptState result
        = ScriptRunner::run("const v = await Promise.resolve('x');\n"
                            "await new Promise(r => r());\n"
                            "env.set('awaited', v);\n"
                            "test('async test', async () => { await null; env.set('fromTest', 'set'); });",
            beforeState());
    EXPECT_EQ(result.env.at("awaited"), "x");
    EXPECT_EQ(result.env.at("fromTest"), "set");
    ASSERT_EQ(result.tests.size(), 1u);
    EXPECT_TRUE(result.tests[0].passed);
    EXPECT_TRUE(result.errors.empty());
}

TEST(ScriptRunner, CodeAfterAPromiseThatNeverSettlesNeverRuns)
{
    // Nothing can ever settle this promise, so the run must return once no job is left instead of
    // waiting for it. What was set before the await stays, and the unfinished script is not
    // reported as an error.
    const ScriptState result = ScriptRunner::run(
        "env.set('first', '1');\nawait new Promise(function () {});\nenv.set('never', '1');", beforeState());
    EXPECT_EQ(result.env.at("first"), "1");
    EXPECT_FALSE(result.env.contains("never"));
    EXPECT_TRUE(result.errors.empty());
}

TEST(ScriptRunner, TopLevelReturnEndsQuietly)
{
    // A return outside a function is a syntax error in JavaScript. It is accepted here because the
    // user's text runs inside a wrapping function, and it simply ends that function.
    const ScriptState result = ScriptRunner::run("env.set('a', '1');\nreturn;\nenv.set('b', '2');", beforeState());
    EXPECT_EQ(result.env.at("a"), "1");
    EXPECT_FALSE(result.env.contains("b"));
    EXPECT_TRUE(result.errors.empty());
}

TEST(ScriptRunner, ResultsAccumulateOverTheScriptsOfASend)
{
    // The first script ends with a throw, yet its log and test result are kept and the second
    // script adds to them.
    ScriptState state = ScriptRunner::run("console.log('first'); test('one', () => {}); throw 'x';", afterState());
    state = ScriptRunner::run("console.info('second'); test('two', () => { throw new Error('no'); });", state);
    ASSERT_EQ(state.logs.size(), 2u);
    EXPECT_EQ(state.logs[1], LogLine("info", "second"));
    ASSERT_EQ(state.tests.size(), 2u);
    EXPECT_EQ(state.tests[0], TestResult("one", true));
    // A failing test records the bare message "no", without the "Error: " prefix that an uncaught
    // error gets. It also stays out of errors, which still holds just the "x" of the first script.
    EXPECT_EQ(state.tests[1], TestResult("two", false, "no"));
    EXPECT_EQ(state.errors, std::vector<std::string> { "x" });
}

TEST(ScriptRunner, StateThatCannotBeReadBackDropsTheScriptsWork)
{
    struct Case {
        const char* script;
        const char* error;
    };
    // __S is the global that holds the script's state inside the engine. The cases spoil it in
    // three ways: a number where a text is needed, a cycle that JSON can't express, and no object
    // at all.
    const Case cases[] = {
        { "env.set('kept', 'no'); __S.env.count = 5;", "The script couldn’t run." },
        { "env.set('kept', 'no'); __S.env.self = __S;",
            "TypeError: JSON.stringify cannot serialize cyclic structures." },
        { "__S = undefined;", "The script couldn’t run." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptState expected = beforeState();
        const ScriptState result = ScriptRunner::run(c.script, expected);
        // The whole run is given up, not just the spoiled part: 'kept' was set properly but is
        // lost, and the input comes back with one added error.
        expected.errors.push_back(c.error);
        EXPECT_EQ(result, expected);
    }
}

TEST(ScriptRunner, TextsCrossTheEngineIntact)
{
    ScriptState state = beforeState();
    // The s suffix is needed for the embedded NUL. Without it the text would be taken as a C
    // string and end before the "\0!".
    state.env["emoji"] = "caf\xC3\xA9 \xF0\x9F\x98\x80 nul:\0!"s;
    const ScriptState result = ScriptRunner::run("env.set('copy', env.get('emoji') + '\\u00e9');\n"
                                                 "env.set('lone', '\\ud800');",
        state);
    EXPECT_EQ(result.env.at("copy"), state.env["emoji"] + "\xC3\xA9");
    // A lone surrogate has no UTF-8 form, so it comes back as U+FFFD, whose bytes are EF BF BD.
    EXPECT_EQ(result.env.at("lone"), "\xEF\xBF\xBD");

    // A response body enters the engine by its own road, and comes back untouched.
    for (const std::string& body : { "plain ascii"s, state.env["emoji"] }) {
        ScriptState after = state;
        after.response = ScriptResponse();
        after.response->body = body;
        const ScriptState read = ScriptRunner::run("env.set('body', res.getBody());", after);
        EXPECT_EQ(read.env.at("body"), body);
        EXPECT_EQ(read.response, after.response);
    }
}

TEST(ScriptRunner, ScriptsHaveNoTimersOrNativeFunctions)
{
    // typeof gives "undefined" for a name that doesn't exist instead of throwing, so all four
    // names can be probed in one script.
    const ScriptState result = ScriptRunner::run(
        "env.set('kinds', [typeof setTimeout, typeof require, typeof fetch, typeof XMLHttpRequest].join(','));",
        beforeState());
    EXPECT_EQ(result.env.at("kinds"), "undefined,undefined,undefined,undefined");
}

TEST(ScriptResponse, TakesTheResponseWithRoundedTimeAndDecodedBody)
{
    HTTPResponse response(200);
    response.headers = { { "Content-Type", "text/plain" }, { "X-A", "1" } };
    // The byte E9 is é in Latin-1 but is not valid UTF-8 by itself. The header names no charset,
    // and the decoded body must still hold é as the two bytes C3 A9.
    response.body = "caf\xE9";
    response.timing.total = 0.1234;
    const ScriptResponse script(response);
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.statusText, "OK");
    EXPECT_EQ(script.headers, response.headers);
    EXPECT_EQ(script.body, "caf\xC3\xA9");
    // The time goes from seconds to whole milliseconds: 0.1234 s is 123.4 ms and becomes 123. The
    // size counts the bytes received, 4, not the 5 of the decoded text.
    EXPECT_EQ(script.time, 123);
    EXPECT_EQ(script.size, 4);

    // Exactly half a millisecond rounds up to 1, not down to 0.
    response.timing.total = 0.0005;
    EXPECT_EQ(ScriptResponse(response).time, 1);
}

TEST(ScriptState, JSONFormRoundTripsAndReadsMissingKeysAsEmpty)
{
    ScriptState state = afterState();
    state.tests = { TestResult("a", true), TestResult("b", false, "why") };
    state.logs = { LogLine("debug", "d") };
    state.errors = { "e" };
    EXPECT_EQ(ScriptState::fromJSON(Tree::parseJSON(state.toJSON().jsonString())), state);

    // Just the request is given here; every other key may be absent and then reads as empty.
    const Tree bare = Tree::parseJSON(
        R"({"request":{"name":"n","method":"GET","url":"u","headers":[["a"]],"body":"","bodyKind":"none"}})");
    const ScriptState read = ScriptState::fromJSON(bare);
    EXPECT_EQ(read.request.headers, std::vector<std::vector<std::string>> { { "a" } });
    EXPECT_FALSE(read.response);
    EXPECT_TRUE(read.env.empty() && read.vars.empty() && read.tests.empty() && read.envName.empty());

    // The request is the one part that can't be left out: without it there is no state to build,
    // so reading throws.
    EXPECT_THROW(ScriptState::fromJSON(Tree::parseJSON(R"({"env":{}})")), DecodeError);
}

} // namespace
} // namespace vellumbry

namespace vellumbry {
namespace {

// Runs that share an engine share its machine, never their globals.
TEST(ScriptEngine, RunsSharingAnEngineStayApart)
{
    // The first script leaves its marks in three places: a property on the global object, a change
    // to a built-in prototype and a top-level var. The next script and the assertion run must see
    // none of them, while 'first' carries over because it travels in the state.
    const ScriptEngine engine;
    ScriptState state = ScriptRunner::run("globalThis.leak = 1; Array.prototype.extra = 2; var __S2 = 3;\n"
                                          "env.set('first', 'yes'); test('one', () => {});",
        testing::afterState(), &engine);
    state = ScriptRunner::run("console.log(typeof leak, [].extra, typeof __S2, env.get('first'));", state, &engine);
    // The right-hand side is itself a JavaScript expression, hence the inner quotes around
    // undefined. The result's name is the expression, operator and value joined by spaces.
    state = ScriptRunner::runAssertions({ Assertion("typeof leak", "eq", "'undefined'") }, state, &engine);
    ASSERT_EQ(state.logs.size(), 1u);
    EXPECT_EQ(state.logs[0].text, "undefined undefined undefined yes");
    EXPECT_EQ(state.tests,
        (std::vector<TestResult> { TestResult("one", true), TestResult("typeof leak eq 'undefined'", true) }));
    EXPECT_TRUE(state.errors.empty());
}

TEST(ScriptRunner, RunsInParallelOnSeveralThreads)
{
    std::vector<std::thread> threads;
    // The size is fixed before any thread starts, so the elements don't move and each thread
    // writes just its own. The index is captured by copy because the loop goes on changing it.
    std::vector<std::string> values(4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        threads.emplace_back([i, &values] {
            ScriptState state = testing::beforeState();
            state.vars["n"] = std::to_string(i);
            for (int round = 0; round < 5; ++round)
                state = ScriptRunner::run("vars.set('n', vars.get('n') + '.');", state);
            values[i] = state.vars["n"];
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Each of the five rounds appends one dot, so thread 2 goes from "2" to "2.....". A mix-up
    // between threads would show as a wrong digit or a wrong number of dots.
    EXPECT_EQ(values, (std::vector<std::string> { "0.....", "1.....", "2.....", "3....." }));
}

} // namespace
} // namespace vellumbry

namespace vellumbry {
namespace {

TEST(ScriptEngine, PassesFromThreadToThreadBetweenRuns)
{
    const ScriptEngine engine;
    ScriptState state = testing::beforeState();
    for (int round = 0; round < 3; ++round) {
        // The join comes before the next round, so the engine and the state are used by one thread
        // at a time, though by a new one each round. The "|| ''" covers the first round, when n
        // has no value yet.
        std::thread([&engine, &state] {
            state = ScriptRunner::run("vars.set('n', (vars.get('n') || '') + 'x');", state, &engine);
        }).join();
    }
    EXPECT_EQ(state.vars.at("n"), "xxx");
    EXPECT_TRUE(state.errors.empty());
}

} // namespace
} // namespace vellumbry
