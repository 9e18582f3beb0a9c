#pragma once

#include "base/UUID.h"
#include "building/Header.h"
#include "model/Tree.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry {

struct DraftRequest;
struct HTTPResponse;

// The values of the state that scripts read and write; the same shape as the builder's
// variable layers, so they pass between the two unchanged.
using ScriptValues = std::map<std::string, std::string, std::less<>>;

// One test outcome. `id` is made fresh whenever a result is made or read back; it is not part
// of the JSON form, of equality or of the hash.
struct TestResult {
    UUID id = UUID::random();
    std::string name;
    bool passed = false;
    std::optional<std::string> message; // failed tests carry one

    TestResult() = default;
    TestResult(std::string name, bool passed, std::optional<std::string> message = std::nullopt);

    friend bool operator==(const TestResult& a, const TestResult& b);
    std::size_t hash() const;
};

// One console line of a script; `level` is "log", "info", "warn", "error" or "debug".
struct LogLine {
    UUID id = UUID::random();
    std::string level;
    std::string text;

    LogLine() = default;
    LogLine(std::string level, std::string text);

    friend bool operator==(const LogLine& a, const LogLine& b);
};

// The request as scripts see and change it. Header entries are meant as [name, value]; a
// script may leave entries of another length, which the write-back drops.
struct ScriptRequest {
    std::string name;
    std::string method;
    std::string url;
    std::vector<std::vector<std::string>> headers;
    std::string body;
    // "json", "text", "form", "graphql", "none" or "other".
    std::string bodyKind;

    ScriptRequest() = default;
    // The view of a draft that before-request scripts get (defined with the write-back, in
    // ScriptRequestBridge.cpp).
    explicit ScriptRequest(const DraftRequest& draft);

    friend bool operator==(const ScriptRequest&, const ScriptRequest&) = default;
};

// The response as scripts see it.
struct ScriptResponse {
    int status = 0;
    std::string statusText;
    std::vector<Header> headers; // in the response's order
    std::string body; // the body bytes decoded as text
    std::int64_t time = 0; // whole milliseconds
    std::int64_t size = 0; // body bytes

    ScriptResponse() = default;
    // The total time is rounded to whole milliseconds, halves away from zero.
    explicit ScriptResponse(const HTTPResponse& response);

    friend bool operator==(const ScriptResponse&, const ScriptResponse&) = default;
};

// Everything one script run works on. It crosses into the JavaScript engine and back as JSON
// text; that form is the contract with the prelude.
struct ScriptState {
    ScriptRequest request;
    std::optional<ScriptResponse> response; // absent before the response exists
    ScriptValues env;
    std::string envName;
    ScriptValues vars;
    std::vector<TestResult> tests;
    std::vector<LogLine> logs;
    std::vector<std::string> errors;

    ScriptState() = default;
    ScriptState(ScriptRequest request, std::optional<ScriptResponse> response, ScriptValues env, std::string envName,
        ScriptValues vars);

    // Keys "request", "response" (only when present), "env", "envName", "vars", "tests", "logs",
    // "errors". Without `withResponseBody` the response's "body" is empty, for a caller that
    // hands the body over on its own.
    Tree toJSON(bool withResponseBody = true) const;
    // `request` is required and every key of it; the other keys may be missing and then read as
    // empty. Throws DecodeError when a value has the wrong type.
    static ScriptState fromJSON(const Tree& json);

    friend bool operator==(const ScriptState&, const ScriptState&) = default;
};

} // namespace vellumbry

template <> struct std::hash<vellumbry::TestResult> {
    std::size_t operator()(const vellumbry::TestResult& result) const { return result.hash(); }
};
