#pragma once

// The manifest of an `.mcpb` bundle (a local MCP server packed as a ZIP archive) as the export
// form edits it. Plain values, no I/O here; the manifest file, the folder inspection and the
// checks are in ManifestFile.cpp, ManifestFromFolder.cpp and ManifestChecks.cpp.

#include "base/UUID.h"
#include "model/JSONOut.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

class Tree;
struct MCPBEnvVar;
struct MCPBIssue;
struct MCPBContents;

// How the server is started.
struct MCPBServerType {
    enum Case : std::uint8_t { node, python, binary, uv };

    // The command, arguments and environment a server of this type starts with.
    struct Launch;

    constexpr MCPBServerType(Case value) : value(value) { }

    // In the order of the export window's picker.
    static constexpr std::array<MCPBServerType, 4> allCases() { return { node, python, binary, uv }; }
    // Exact and case-sensitive: "Node" and "" give nothing.
    static std::optional<MCPBServerType> fromRawValue(std::string_view raw);
    std::string_view rawValue() const;
    std::string_view label() const;
    // `entryPoint` is used as given, untrimmed and unchecked.
    Launch defaults(std::string_view entryPoint) const;

    friend constexpr bool operator==(MCPBServerType a, MCPBServerType b) { return a.value == b.value; }

    Case value;
};

// The kind of value a setting asks the user for.
struct MCPBSettingType {
    enum Case : std::uint8_t { string, number, boolean, directory, file };

    constexpr MCPBSettingType(Case value) : value(value) { }

    static constexpr std::array<MCPBSettingType, 5> allCases() { return { string, number, boolean, directory, file }; }
    static std::optional<MCPBSettingType> fromRawValue(std::string_view raw);
    std::string_view rawValue() const;
    std::string_view label() const;

    friend constexpr bool operator==(MCPBSettingType a, MCPBSettingType b) { return a.value == b.value; }

    Case value;
};

// One entry of `user_config`: a value the host asks the user for when installing.
struct MCPBSetting {
    UUID id;  // row identity while editing; a fresh UUID per new setting, never written
    std::string key;
    MCPBSettingType type = MCPBSettingType::string;
    std::string title;
    std::string description;
    bool required = false;
    bool sensitive = false;  // meaningful for string settings only
    bool multiple = false;  // meaningful for directory and file settings only
    std::string defaultValue;  // as typed; one path per line for several folders or files
    std::optional<double> min;  // written for number settings only
    std::optional<double> max;

    MCPBSetting();  // a fresh id, key empty, type string
    MCPBSetting(std::string key, MCPBSettingType type, std::string title, std::string description,
        bool required = false, bool sensitive = false, bool multiple = false, std::string defaultValue = {},
        std::optional<double> min = std::nullopt, std::optional<double> max = std::nullopt);
    // One setting read from a `user_config` member of a manifest.json (ManifestFile.cpp).
    MCPBSetting(std::string key, const Tree& entry);

    // "${user_config.<key>}": how an argument or an environment value passes the setting on.
    std::string reference() const;
    // The object under `user_config` (ManifestFile.cpp).
    JSONOut manifestEntry() const;
    // The default as the JSON value of the setting's type; nothing when the default is empty
    // or does not fit the type (ManifestFile.cpp).
    std::optional<JSONOut> defaultJSON() const;

    friend bool operator==(const MCPBSetting&, const MCPBSetting&) = default;
};

// One environment variable of the server.
struct MCPBEnvVar {
    UUID id;  // row identity while editing, fresh per new row
    std::string name;
    std::string value;  // often a ${user_config.…} reference

    MCPBEnvVar(std::string name = {}, std::string value = {});

    friend bool operator==(const MCPBEnvVar&, const MCPBEnvVar&) = default;
};

// One tool the server declares.
struct MCPBTool {
    UUID id;  // row identity while editing, fresh per new row
    std::string name;
    std::string description;

    MCPBTool(std::string name = {}, std::string description = {});

    friend bool operator==(const MCPBTool&, const MCPBTool&) = default;
};

struct MCPBServerType::Launch {
    std::string command;
    std::vector<std::string> args;
    std::vector<MCPBEnvVar> env;
};

// The manifest form. An empty text means the value is not given; nothing is optional.
struct MCPBManifest {
    std::string name;
    std::string displayName;
    std::string version = "1.0.0";
    std::string description;
    std::string longDescription;
    std::string authorName;
    std::string authorEmail;
    std::string authorURL;
    std::string homepage;
    std::string documentation;
    std::string support;
    std::string license;
    std::vector<std::string> keywords;
    MCPBServerType serverType = MCPBServerType::node;
    std::string entryPoint;  // relative to the server folder, like "server/index.js"
    std::string command;
    std::vector<std::string> args;
    std::vector<MCPBEnvVar> env;
    std::vector<MCPBSetting> settings;
    std::vector<MCPBTool> tools;
    bool toolsGenerated = false;
    std::vector<std::string> platforms;  // "darwin", "win32", "linux"
    std::string nodeVersion;
    std::string pythonVersion;
    std::string claudeDesktopVersion;
    std::vector<std::string> privacyPolicies;
    std::string icon;  // "icon.png" or empty
    // Top-level keys of a manifest.json that was read and that this form does not hold, sorted;
    // never written.
    std::vector<std::string> unsupportedFields;

    // "0.4" for uv servers, "0.3" otherwise.
    std::string manifestVersion() const;

    // The bytes of manifest.json (ManifestFile.cpp). The same manifest always gives the same bytes.
    std::string manifestJSON() const;
    // The manifest a manifest.json describes; nothing when the bytes are not a JSON object
    // (ManifestFile.cpp).
    static std::optional<MCPBManifest> parse(std::string_view bytes);

    // A first manifest from what a server folder says about itself (ManifestFromFolder.cpp).
    static MCPBManifest inspect(const std::filesystem::path& folder);

    // The problems of the form against the folder and the icon, in check order
    // (ManifestChecks.cpp).
    std::vector<MCPBIssue> validate(const std::filesystem::path& folder, const std::optional<std::string>& icon) const;
    // The same, with a warning when the folder walk (`contents`, MCPBPacker::contents of this
    // folder for this server type) left symbolic links out: the installed server won't find what
    // they point to. The export window passes the contents it shows.
    std::vector<MCPBIssue> validate(const std::filesystem::path& folder, const std::optional<std::string>& icon,
        const MCPBContents& contents) const;

    friend bool operator==(const MCPBManifest&, const MCPBManifest&) = default;
};

// Services of the manifest format that belong to no one value.
namespace MCPB {

// The side of the square PNG icon hosts show best.
inline constexpr int recommendedIconSide = 512;

// Whether a variable or setting name looks like it holds a secret: a plain substring test on
// the upper-cased name, so MONKEY_COUNT and AUTHOR answer true too.
bool looksSecret(std::string_view name);

// The public description of the manifest format.
std::string_view manifestSpecURL();

}  // namespace MCPB

}  // namespace vellumbry

template <> struct std::hash<vellumbry::MCPBServerType> {
    std::size_t operator()(vellumbry::MCPBServerType type) const
    {
        return std::hash<std::string_view> {}(type.rawValue());
    }
};

template <> struct std::hash<vellumbry::MCPBSettingType> {
    std::size_t operator()(vellumbry::MCPBSettingType type) const
    {
        return std::hash<std::string_view> {}(type.rawValue());
    }
};
