/*
 * Supplies the script tests with ready-made states, readable failure output and a way to run a
 * snippet as one test. The after-response state is the before-request state plus a JSON response,
 * so both phases share the same request, environment and variables. A snippet goes through the
 * real script runner, and its outcome is reduced to an optional failure message.
 */
#pragma once

#include "pipeline/ScriptRunner.h"
#include "pipeline/ScriptState.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vellumbry {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TestResult itself.
inline void PrintTo(const TestResult& result, std::ostream* out)
{
    *out << "{" << result.name << ", " << (result.passed ? "passed" : "failed");
    if (result.message)
        *out << ", " << *result.message;
    *out << "}";
}

inline void PrintTo(const LogLine& line, std::ostream* out)
{
    *out << "{" << line.level << ", " << line.text << "}";
}

} // namespace vellumbry

namespace vellumbry::testing {

// A JSON request with an environment, as the before-request phase sees it.
inline ScriptState beforeState()
{
    ScriptRequest request;
    request.name = "Get user";
    request.method = "POST";
    request.url = "https://api.example.test/users/{{id}}";
    request.headers = { { "Content-Type", "application/json" }, { "X-Trace", "abc" } };
    request.body = "{\"name\": \"Ada\"}";
    request.bodyKind = "json";
    return ScriptState(request, std::nullopt, { { "base", "https://api.example.test" }, { "token", "t0" } }, "Staging",
        { { "id", "7" } });
}

inline ScriptResponse jsonResponse(int status = 200, std::string body = R"({"id":7,"name":"Ada","tags":["a","b"]})")
{
    ScriptResponse response;
    response.status = status;
    // Any status other than 200 reads "Not Found", so a test that needs another reason phrase has
    // to set it.
    response.statusText = status == 200 ? "OK" : "Not Found";
    response.headers = { { "Content-Type", "application/json; charset=utf-8" }, { "X-Rate", "10" } };
    response.body = std::move(body);
    response.time = 42;
    // Measured after body has been moved into the response; the parameter can't be relied on by
    // then.
    response.size = static_cast<std::int64_t>(response.body.size());
    return response;
}

// The state of the after-response phase.
inline ScriptState afterState(int status = 200)
{
    ScriptState state = beforeState();
    state.response = jsonResponse(status);
    return state;
}

inline std::vector<std::string> testNames(const ScriptState& state)
{
    std::vector<std::string> names;
    for (const TestResult& result : state.tests)
        names.push_back(result.name);
    return names;
}

} // namespace vellumbry::testing

namespace vellumbry::testing {

// Runs the code as the body of one test in the after-response phase and gives the test's
// failure message, or nothing when it passed.
inline std::optional<std::string> failureOf(const std::string& code, const ScriptState& state = afterState())
{
    const ScriptState result = ScriptRunner::run("test('check', function () {\n" + code + "\n});", state);
    if (!result.errors.empty())
        return "script error: " + result.errors.front();
    // Errors and a wrong number of results come back as text, so nothing but a single passed test
    // gives nullopt.
    if (result.tests.size() != 1)
        return "no single result";
    if (result.tests[0].passed)
        return std::nullopt;
    return result.tests[0].message.value_or("failed without a message");
}

} // namespace vellumbry::testing
