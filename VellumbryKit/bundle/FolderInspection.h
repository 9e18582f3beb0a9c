#pragma once

#include "bundle/MCPBManifest.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The parts of a package.json author text such as "Ann Lee <ann@example.org> (https://ann.example)".
struct MCPBAuthor {
    std::string name;
    std::string email;
    std::string url;

    friend bool operator==(const MCPBAuthor&, const MCPBAuthor&) = default;
};

// Helpers of MCPBManifest::inspect, which pre-fills the export form from a server folder.
namespace MCPB {

// A machine name: lower case, runs of anything but letters and digits turned into single dashes,
// no dash at either end. "My Weather_Server.beta" gives "my-weather-server-beta".
std::string slug(std::string_view text);

// A display title: "_" and "-" become spaces, words capitalised, and API, MCP, URL, ID and AI
// in capitals. "my-mcp-server" gives "My MCP Server".
std::string title(std::string_view name);

MCPBAuthor parseAuthor(std::string_view text);

// The double-quoted string values of a pyproject.toml's [project] table. Not a TOML reader:
// single-quoted, multi-line and array values give nothing.
std::map<std::string, std::string> projectTable(std::string_view text);

// Relative paths of the programs in server/, bin/ and the folder itself, in that order and by
// name within each: executable files without a dot in their name.
std::vector<std::string> executables(const std::filesystem::path& folder);

}  // namespace MCPB

}  // namespace vellumbry
