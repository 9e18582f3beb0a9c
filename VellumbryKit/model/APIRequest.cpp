/*
 * Gives a request its kind texts, method badge, stored JSON form, equality and hash. toJSON() and
 * fromJSON() are two halves of one format and must agree on member names and value types. A new
 * field belongs in both of them and in operator== and hash(), or it is lost on storing or ignored
 * when requests are compared.
 */
#include "model/APIRequest.h"

#include "base/UnicodeText.h"
#include "model/FieldCoding.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vellumbry {

using namespace fieldcoding;

namespace {

// ASCII text is handled byte by byte without ICU. Other text is converted with the root locale, so
// the result does not follow the user's language: "i" becomes "I" even under a Turkish setting.
std::string upperCased(const std::string& text)
{
    if (isASCII(text)) {
        std::string upper = text;
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        return upper;
    }
    std::string upper;
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper;
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run; a value outside the
// enumerators gives an empty one.
std::string_view rawValue(RequestKind kind)
{
    switch (kind) {
    case RequestKind::http:
        return "http";
    case RequestKind::graphql:
        return "graphql";
    case RequestKind::websocket:
        return "websocket";
    case RequestKind::mcp:
        return "mcp";
    }
    return {};
}

std::string_view label(RequestKind kind)
{
    switch (kind) {
    case RequestKind::http:
        return "HTTP";
    case RequestKind::graphql:
        return "GraphQL";
    case RequestKind::websocket:
        return "WebSocket";
    case RequestKind::mcp:
        return "MCP";
    }
    return {};
}

bool isHTTPLike(RequestKind kind)
{
    return kind == RequestKind::http || kind == RequestKind::graphql;
}

// The initialisers read the parameters, not the members, and the method is compared before it is
// moved. The rule runs just here: setting kind or method on an existing request does not apply it,
// and a lower-case "get" is kept.
APIRequest::APIRequest(std::string id, std::string name, RequestKind kind, std::string method, std::string url)
    : id(std::move(id))
    , name(std::move(name))
    , kind(kind)
    , method(kind == RequestKind::graphql && method == "GET" ? "POST" : std::move(method))
    , url(std::move(url))
{
}

// The method matters for http alone; "get" shows as "GET" while the stored method keeps its
// spelling.
std::string APIRequest::methodBadge() const
{
    switch (kind) {
    case RequestKind::graphql:
        return "GQL";
    case RequestKind::websocket:
        return "WS";
    case RequestKind::mcp:
        return "MCP";
    case RequestKind::http:
        break;
    }
    return upperCased(method);
}

Tree APIRequest::toJSON() const
{
    Tree::Object members;
    // Twenty is the number of members when both seq and source are present.
    members.reserve(20);
    members.push_back({ "id", text(id) });
    members.push_back({ "name", text(name) });
    // Tests for presence, not value, so a position of 0 is still written.
    if (seq)
        members.push_back({ "seq", number(*seq, "seq") });
    members.push_back({ "tags", texts(tags) });
    members.push_back({ "kind", raw(kind) });
    members.push_back({ "method", text(method) });
    members.push_back({ "url", text(url) });
    members.push_back({ "params", list(params) });
    members.push_back({ "headers", list(headers) });
    members.push_back({ "body", body.toJSON() });
    members.push_back({ "graphql", graphql.toJSON() });
    members.push_back({ "auth", auth.toJSON() });
    members.push_back({ "variables", list(variables) });
    members.push_back({ "scripts", scripts.toJSON() });
    members.push_back({ "assertions", list(assertions) });
    // The settings do not know which request they belong to, so their error is replaced by one
    // that names it.
    try {
        members.push_back({ "settings", settings.toJSON() });
    } catch (const EncodeError&) {
        throw EncodeError("The time-out of the request \u201C" + name + "\u201D is not a finite number, so it cannot be stored.");
    }
    members.push_back({ "docs", text(docs) });
    members.push_back({ "messages", list(messages) });
    members.push_back({ "mcp", mcp.toJSON() });
    if (source)
        members.push_back({ "source", embedded(*source) });
    return Tree::object(std::move(members));
}

// Fills a default-constructed request field by field, bypassing the constructor that changes the
// method: a stored graphql request with "GET" comes back with "GET". An exception on the way
// leaves the caller with no half-read request.
APIRequest APIRequest::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    APIRequest request;
    request.id = fields.text("id");
    request.name = fields.text("name");
    request.seq = fields.optionalNumber("seq");
    request.tags = fields.texts("tags");
    request.kind = fields.raw<RequestKind>("kind");
    request.method = fields.text("method");
    request.url = fields.text("url");
    request.params = fields.list<Param>("params");
    request.headers = fields.list<KeyValue>("headers");
    request.body = fields.value<Body>("body");
    request.graphql = fields.value<GraphQLBody>("graphql");
    request.auth = fields.value<Auth>("auth");
    request.variables = fields.list<Variable>("variables");
    request.scripts = fields.value<Scripts>("scripts");
    request.assertions = fields.list<Assertion>("assertions");
    request.settings = fields.value<RequestSettings>("settings");
    request.docs = fields.text("docs");
    request.messages = fields.list<WSMessage>("messages");
    request.mcp = fields.value<MCPSettings>("mcp");
    request.source = fields.optionalTree("source");
    return request;
}

// An absent seq differs from 0, and a NaN seq makes a request unequal even to its own copy. The
// source counts too, so requests with the same fields differ when their files were parsed into
// different trees.
bool operator==(const APIRequest& a, const APIRequest& b)
{
    return sameText(a.id, b.id) && sameText(a.name, b.name) && a.seq == b.seq && sameTexts(a.tags, b.tags)
        && a.kind == b.kind && sameText(a.method, b.method) && sameText(a.url, b.url) && a.params == b.params
        && a.headers == b.headers && a.body == b.body && a.graphql == b.graphql && a.auth == b.auth
        && a.variables == b.variables && a.scripts == b.scripts && a.assertions == b.assertions
        && a.settings == b.settings && sameText(a.docs, b.docs) && a.messages == b.messages && a.mcp == b.mcp
        && a.source == b.source;
}

// Covers the same fields as operator==; mixing in something not compared there would let equal
// requests hash differently.
std::size_t APIRequest::hash() const
{
    return Hasher()
        .text(id)
        .text(name)
        .optionalNumber(seq)
        .texts(tags)
        .raw(kind)
        .text(method)
        .text(url)
        .list(params)
        .list(headers)
        .mix(body.hash())
        .mix(graphql.hash())
        .mix(auth.hash())
        .list(variables)
        .mix(scripts.hash())
        .list(assertions)
        .mix(settings.hash())
        .text(docs)
        .list(messages)
        .mix(mcp.hash())
        .tree(source)
        .result();
}

}  // namespace vellumbry
