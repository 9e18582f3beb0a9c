#pragma once

#include "building/Interpolator.h"
#include "building/PreparedRequest.h"
#include "building/SendContext.h"
#include "mcp/MCPCommand.h"
#include "model/APICollection.h"
#include "model/APIRequest.h"
#include "model/MCPSettings.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The resolved target of one connect: every reference filled in, the program found. The
// client opens it without looking at variables again.
struct MCPConnection {
    MCPTransport transport = MCPTransport::http;
    // For http and sse: the request built from the MCP request, method "POST".
    std::optional<PreparedRequest> http;
    // For stdio: the program file the lookup found.
    std::optional<std::filesystem::path> executable;
    // For stdio: the settings' arguments, interpolated, empty ones kept.
    std::vector<std::string> arguments;
    // For stdio: the whole environment of the child; nothing else is inherited.
    std::map<std::string, std::string> environment;
    // For stdio: the child's working folder.
    std::optional<std::filesystem::path> directory;
    // As stored: not interpolated, not trimmed; empty means negotiate.
    std::string protocolVersion;
    // Names that no variable source supplied, each once, in first-seen order.
    std::vector<std::string> unresolved;

    // Throws ParseError with the user's sentence for a local command that can't be found, and
    // BuildError (unchanged) when the request of an HTTP transport can't be built. Unresolved
    // names are no failure. Starts nothing, writes nothing.
    static MCPConnection resolve(const APIRequest& request, const APICollection& collection, const SendContext& context,
        const MCPCommand::Host& host = MCPCommand::Host::current());

    // The text with its references resolved, after appending the names nothing supplies that
    // `unresolved` lacks.
    static std::string appendUnresolved(
        std::string_view text, const Interpolator& scope, std::vector<std::string>& unresolved);

    // The shell-quoted command line the launch confirmation shows; empty without a program.
    std::string commandLine() const;

    // The words of a whole command line typed where the program belongs, split as a shell
    // would, when its first word is the program a connect would find (MCPCommand::
    // commandLineWords); `root` is the collection folder. The settings are taken as typed:
    // variables stay as they are.
    static std::optional<std::vector<std::string>> commandLineWords(const MCPSettings& settings,
        const std::optional<std::filesystem::path>& root, const MCPCommand::Host& host = MCPCommand::Host::current());
};

} // namespace vellumbry
