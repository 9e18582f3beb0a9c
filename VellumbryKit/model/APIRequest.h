#pragma once

#include "model/Assertion.h"
#include "model/Auth.h"
#include "model/Body.h"
#include "model/MCPSettings.h"
#include "model/RawValue.h"
#include "model/RequestRows.h"
#include "model/RequestSettings.h"
#include "model/Scripts.h"
#include "model/Tree.h"
#include "model/WSMessage.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// What kind of exchange a request describes.
enum class RequestKind { http, graphql, websocket, mcp };

std::string_view rawValue(RequestKind kind);  // "http", "graphql", "websocket", "mcp"
std::string_view label(RequestKind kind);     // "HTTP", "GraphQL", "WebSocket", "MCP"
// True for the kinds sent as one HTTP request and answered by one response: http, graphql.
bool isHTTPLike(RequestKind kind);
template <> struct EnumCases<RequestKind> {
    static constexpr std::array all { RequestKind::http, RequestKind::graphql, RequestKind::websocket,
        RequestKind::mcp };
};

// The method names the method menu offers; a request's method is free text all the same.
namespace HTTPMethods {
inline constexpr std::array<std::string_view, 9> all { "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS",
    "TRACE", "CONNECT" };
}

// One request of a collection. A plain value: nothing in it refers back to a collection or file.
struct APIRequest {
    // The path of its item file relative to the collection folder ("dir/sub/Get user.yml");
    // unique within a collection.
    std::string id;
    std::string name;
    std::optional<double> seq;  // position among its siblings as written in the file
    std::vector<std::string> tags;
    RequestKind kind = RequestKind::http;
    std::string method = "GET";
    std::string url;  // as typed, {{name}} references included
    std::vector<Param> params;
    std::vector<KeyValue> headers;
    Body body;
    GraphQLBody graphql;
    Auth auth = Auth::inherit();
    std::vector<Variable> variables;
    Scripts scripts;
    std::vector<Assertion> assertions;
    RequestSettings settings;
    std::string docs;
    std::vector<WSMessage> messages;
    MCPSettings mcp;
    // The item file's parsed content as read, so a later write can keep the file's shape.
    std::optional<Tree> source;

    APIRequest() = default;
    // A graphql request given the method "GET" (exactly) gets "POST"; every other method is kept.
    APIRequest(std::string id, std::string name, RequestKind kind, std::string method, std::string url);

    // "GQL", "WS", "MCP", or for http the method upper-cased.
    std::string methodBadge() const;

    // The stored form (the history keeps requests this way). "seq" and "source" are left out
    // when absent. Throws EncodeError when seq or the time-out is not a finite number.
    Tree toJSON() const;
    // Throws DecodeError; the graphql method rule does not apply to stored requests.
    static APIRequest fromJSON(const Tree& json);

    friend bool operator==(const APIRequest& a, const APIRequest& b);
    std::size_t hash() const;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::APIRequest> {
    std::size_t operator()(const vellumbry::APIRequest& value) const { return value.hash(); }
};
