#pragma once

#include "model/RawValue.h"
#include "model/RequestRows.h"
#include "model/Tree.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// How an MCP server is reached.
enum class MCPTransport { http, stdio, sse };

std::string_view rawValue(MCPTransport transport);  // "http", "stdio", "sse"
template <> struct EnumCases<MCPTransport> {
    static constexpr std::array all { MCPTransport::http, MCPTransport::stdio, MCPTransport::sse };
};

// The settings of an MCP request. The default is what a new request carries.
struct MCPSettings {
    MCPTransport transport = MCPTransport::http;
    std::string command;            // the program of a local server
    std::vector<std::string> args;  // its arguments
    std::vector<KeyValue> env;      // environment given to a local server program
    std::string directory;          // its working directory
    std::string protocolVersion;    // empty: negotiated
    std::string tool;               // the tool to call
    std::string arguments;          // the tool call's arguments as JSON text

    // Every key is written and every key is required when read.
    Tree toJSON() const;
    static MCPSettings fromJSON(const Tree& json);  // throws DecodeError

    friend bool operator==(const MCPSettings& a, const MCPSettings& b);
    std::size_t hash() const;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::MCPSettings> {
    std::size_t operator()(const vellumbry::MCPSettings& value) const { return value.hash(); }
};
