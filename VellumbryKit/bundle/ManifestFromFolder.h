#pragma once

#include "bundle/MCPBManifest.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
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

// The key of a setting made from a variable's name, as the checks accept keys: lower case, every
// character but an ASCII letter, a digit or "_" turned into one "_", and "_" before a leading
// digit. "X-Api-Key" gives "x_api_key".
std::string settingKey(std::string_view name);

// The most bytes an icon.png of the folder may have; a picture for a list of extensions is a few
// hundred kilobytes at most.
inline constexpr std::uint64_t iconSizeLimit = 16u << 20;
// The folder's own icon.png when it is a PNG, read through MCPBFolderFiles::readBeneathIfPossible:
// a pipe, a device, a link out of the folder or a file over the limit gives nothing.
std::optional<std::string> folderIcon(const std::filesystem::path& folder);

MCPBAuthor parseAuthor(std::string_view text);

// The double-quoted string values of a pyproject.toml's [project] table. Not a TOML reader:
// single-quoted, multi-line and array values give nothing.
std::map<std::string, std::string> projectTable(std::string_view text);

// Relative paths of the programs in server/, bin/ and the folder itself, in that order and by
// name within each: executable files without a dot in their name.
std::vector<std::string> executables(const std::filesystem::path& folder);

}  // namespace MCPB

}  // namespace vellumbry
