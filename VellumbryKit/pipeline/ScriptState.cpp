/*
 * Turns the state of a script run into a JSON tree and back, and builds the script's view of an
 * HTTP response. Small helpers do the work in both directions: the writers wrap texts, lists and
 * maps as tree nodes, and the readers check the type of a node before they hand out its content.
 * Reading stops at the first value of a wrong type by throwing a DecodeError, so a caller of
 * fromJSON gets a complete state or none. Nothing is shared between calls. A key added to toJSON
 * needs its counterpart in fromJSON, or it is lost on the way back.
 */
#include "pipeline/ScriptState.h"

#include "model/DecodeError.h"
#include "transport/HTTPResponse.h"

#include <cmath>
#include <string_view>
#include <utility>

namespace vellumbry {

namespace {

// Entries are written at whatever length they have, so a header a script left with one or three
// texts survives the round trip through readRequest.
Tree pairs(const std::vector<std::vector<std::string>>& entries)
{
    Tree::Array list;
    list.reserve(entries.size());
    for (const auto& entry : entries) {
        Tree::Array texts;
        texts.reserve(entry.size());
        for (const std::string& text : entry)
            texts.push_back(Tree::string(text));
        list.push_back(Tree::array(std::move(texts)));
    }
    return Tree::array(std::move(list));
}

// Gives typed headers the same list-of-lists shape as the request's entries, each exactly two
// texts long. Order and repeated names are kept, which an object keyed by name could not do.
Tree pairs(const std::vector<Header>& headers)
{
    Tree::Array list;
    list.reserve(headers.size());
    for (const Header& header : headers)
        list.push_back(Tree::array({ Tree::string(header.name), Tree::string(header.value) }));
    return Tree::array(std::move(list));
}

// The map is sorted, so the members come out in name order and equal values give equal trees.
Tree values(const ScriptValues& values)
{
    Tree::Object members;
    members.reserve(values.size());
    for (const auto& [name, value] : values)
        members.push_back({ name, Tree::string(value) });
    return Tree::object(std::move(members));
}

// --- Reading back; every failure names the key it met it at. ---

const Tree::Object& object(const Tree& value, std::string_view key)
{
    // The reference points into the tree that was passed in, so it must not outlive that tree.
    if (const Tree::Object* members = value.pairs())
        return *members;
    throw DecodeError("The value is not an object.", std::string(key));
}

const Tree::Array& array(const Tree& value, std::string_view key)
{
    if (const Tree::Array* elements = value.arrayValue())
        return *elements;
    throw DecodeError("The value is not a list.", std::string(key));
}

std::string string(const Tree& value, std::string_view key)
{
    if (const std::string* text = value.stringValue())
        return *text;
    throw DecodeError("The value is not a text.", std::string(key));
}

// Throws without a key path, since the sentence already names the missing key; fromJSON adds the
// enclosing "request" or "response" where it catches the error.
const Tree& required(const Tree& object, std::string_view key)
{
    if (const Tree* value = object[key])
        return *value;
    throw DecodeError("The key “" + std::string(key) + "” is missing.");
}

double number(const Tree& value, std::string_view key)
{
    // An infinity or NaN is refused here, so the rounding and casts in the callers start from a
    // finite number.
    if (const std::optional<double> number = value.doubleValue(); number && std::isfinite(*number))
        return *number;
    throw DecodeError("The value is not a number.", std::string(key));
}

std::int64_t integer(const Tree& value, std::string_view key)
{
    const double whole = number(value, key);
    // The limit lies just below 2^53 (9007199254740992), up to which a double holds each whole
    // number exactly, so the cast loses nothing. 3.0 passes and gives 3; 3.5 and 1e16 are refused.
    if (whole != std::trunc(whole) || std::fabs(whole) > 9.0e15)
        throw DecodeError("The value is not a whole number.", std::string(key));
    return static_cast<std::int64_t>(whole);
}

std::string stringMember(const Tree& object, std::string_view key)
{
    return string(required(object, key), key);
}

// A null `value` stands for a missing key and gives an empty map. An entry that is not a text is
// reported under its own name, not under `key`; of two entries with one name the later wins.
ScriptValues readValues(const Tree* value, std::string_view key)
{
    ScriptValues result;
    if (!value)
        return result;
    for (const Tree::Pair& pair : object(*value, key))
        result.insert_or_assign(pair.key, string(pair.value, pair.key));
    return result;
}

ScriptRequest readRequest(const Tree& json)
{
    // Called for its check alone: a value that is not an object fails here with that message,
    // before the lookups below could report a missing key instead.
    object(json, "request");
    ScriptRequest request;
    request.name = stringMember(json, "name");
    request.method = stringMember(json, "method");
    request.url = stringMember(json, "url");
    // The number of texts in an entry is not checked here, unlike in readResponse, because scripts
    // may leave entries of other lengths.
    for (const Tree& entry : array(required(json, "headers"), "headers")) {
        std::vector<std::string> texts;
        for (const Tree& text : array(entry, "headers"))
            texts.push_back(string(text, "headers"));
        request.headers.push_back(std::move(texts));
    }
    request.body = stringMember(json, "body");
    request.bodyKind = stringMember(json, "bodyKind");
    return request;
}

ScriptResponse readResponse(const Tree& json)
{
    object(json, "response");
    ScriptResponse response;
    response.status = static_cast<int>(integer(required(json, "status"), "status"));
    response.statusText = stringMember(json, "statusText");
    for (const Tree& entry : array(required(json, "headers"), "headers")) {
        const Tree::Array& texts = array(entry, "headers");
        // The check guards the two index accesses below; a Header has room for exactly a name and
        // a value.
        if (texts.size() != 2)
            throw DecodeError("A header is not a name and a value.", "headers");
        response.headers.push_back({ string(texts[0], "headers"), string(texts[1], "headers") });
    }
    response.body = stringMember(json, "body");
    // A fractional time is accepted and rounded, so 12.5 becomes 13, whereas a fractional status
    // or size is refused by integer().
    response.time = std::llround(number(required(json, "time"), "time"));
    response.size = integer(required(json, "size"), "size");
    return response;
}

DecodeError inside(const DecodeError& error, std::string_view key)
{
    return error.inside(key);
}

} // namespace

TestResult::TestResult(std::string name, bool passed, std::optional<std::string> message)
    : name(std::move(name))
    , passed(passed)
    , message(std::move(message))
{
}

bool operator==(const TestResult& a, const TestResult& b)
{
    return a.name == b.name && a.passed == b.passed && a.message == b.message;
}

// Mixes in the same fields that operator== compares, so equal results hash alike. The order of the
// steps matters, as each one folds in the seed left by the one before.
std::size_t TestResult::hash() const
{
    std::size_t seed = std::hash<std::string>()(name);
    seed ^= std::hash<bool>()(passed) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    // An absent message adds no step, while an empty one does, in line with operator==, which
    // tells the two apart.
    if (message)
        seed ^= std::hash<std::string>()(*message) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

LogLine::LogLine(std::string level, std::string text)
    : level(std::move(level))
    , text(std::move(text))
{
}

// The ids are left out: each line gets a random one, so comparing them would make a line read back
// from JSON differ from the one written.
bool operator==(const LogLine& a, const LogLine& b)
{
    return a.level == b.level && a.text == b.text;
}

// The total is multiplied by 1000 before rounding, so 0.0625 becomes 62.5 and then 63. `size`
// counts the bytes received, which can differ from the length of the decoded `body`.
ScriptResponse::ScriptResponse(const HTTPResponse& response)
    : status(response.status)
    , statusText(response.statusText)
    , headers(response.headers)
    , body(BodyText::text(response.body, response.contentType()))
    , time(std::llround(response.timing.total * 1000))
    , size(static_cast<std::int64_t>(response.body.size()))
{
}

// Leaves tests, logs and errors empty; they are what a run adds.
ScriptState::ScriptState(ScriptRequest request, std::optional<ScriptResponse> response, ScriptValues env,
    std::string envName, ScriptValues vars)
    : request(std::move(request))
    , response(std::move(response))
    , env(std::move(env))
    , envName(std::move(envName))
    , vars(std::move(vars))
{
}

Tree ScriptState::toJSON(bool withResponseBody) const
{
    Tree::Object members;
    members.push_back({ "request",
        Tree::object({
            { "name", Tree::string(request.name) },
            { "method", Tree::string(request.method) },
            { "url", Tree::string(request.url) },
            { "headers", pairs(request.headers) },
            { "body", Tree::string(request.body) },
            { "bodyKind", Tree::string(request.bodyKind) },
        }) });
    if (response) {
        // Leaving the body out changes neither "size" nor the presence of the "body" key, which
        // readResponse requires.
        members.push_back({ "response",
            Tree::object({
                { "status", Tree(std::int64_t { response->status }) },
                { "statusText", Tree::string(response->statusText) },
                { "headers", pairs(response->headers) },
                { "body", Tree::string(withResponseBody ? response->body : std::string()) },
                { "time", Tree(response->time) },
                { "size", Tree(response->size) },
            }) });
    }
    members.push_back({ "env", values(env) });
    members.push_back({ "envName", Tree::string(envName) });
    members.push_back({ "vars", values(vars) });

    Tree::Array testList;
    testList.reserve(tests.size());
    for (const TestResult& test : tests) {
        Tree::Object result { { "name", Tree::string(test.name) }, { "passed", Tree::boolean(test.passed) } };
        // Written only when present, so that fromJSON can tell a missing message from an empty
        // one.
        if (test.message)
            result.push_back({ "message", Tree::string(*test.message) });
        testList.push_back(Tree::object(std::move(result)));
    }
    members.push_back({ "tests", Tree::array(std::move(testList)) });

    Tree::Array logList;
    logList.reserve(logs.size());
    for (const LogLine& line : logs)
        logList.push_back(Tree::object({ { "level", Tree::string(line.level) }, { "text", Tree::string(line.text) } }));
    members.push_back({ "logs", Tree::array(std::move(logList)) });

    Tree::Array errorList;
    errorList.reserve(errors.size());
    for (const std::string& error : errors)
        errorList.push_back(Tree::string(error));
    members.push_back({ "errors", Tree::array(std::move(errorList)) });
    return Tree::object(std::move(members));
}

ScriptState ScriptState::fromJSON(const Tree& json)
{
    // The outermost value has no key of its own, hence the empty one.
    object(json, "");
    ScriptState state;
    try {
        state.request = readRequest(required(json, "request"));
    } catch (const DecodeError& error) {
        // The readers know only the inner key, such as "url"; the enclosing key is added here, so
        // the failure can be told from one in the response.
        throw inside(error, "request");
    }
    // A missing key leaves the response absent, matching toJSON, which omits it then.
    if (const Tree* response = json["response"]) {
        try {
            state.response = readResponse(*response);
        } catch (const DecodeError& error) {
            throw inside(error, "response");
        }
    }
    state.env = readValues(json["env"], "env");
    if (const Tree* name = json["envName"])
        state.envName = string(*name, "envName");
    state.vars = readValues(json["vars"], "vars");
    if (const Tree* tests = json["tests"]) {
        for (const Tree& entry : array(*tests, "tests")) {
            object(entry, "tests");
            // boolValue() gives nothing for a value that is not a boolean, so a text or a number
            // is refused instead of being taken as true or false.
            const std::optional<bool> passed = required(entry, "passed").boolValue();
            if (!passed)
                throw DecodeError("The value is not true or false.", "tests");
            std::optional<std::string> message;
            if (const Tree* text = entry["message"])
                message = string(*text, "tests");
            state.tests.emplace_back(stringMember(entry, "name"), *passed, std::move(message));
        }
    }
    if (const Tree* logs = json["logs"]) {
        for (const Tree& entry : array(*logs, "logs"))
            state.logs.emplace_back(stringMember(entry, "level"), stringMember(entry, "text"));
    }
    if (const Tree* errors = json["errors"]) {
        for (const Tree& entry : array(*errors, "errors"))
            state.errors.push_back(string(entry, "errors"));
    }
    return state;
}

} // namespace vellumbry
