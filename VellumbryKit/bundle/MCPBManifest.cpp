/*
 * Maps server and setting types to their manifest strings and form labels, and builds the values
 * that go with them: default launch commands, placeholder references, and settings, variables and
 * tools with fresh random ids. Both fromRawValue functions search allCases through rawValue, so
 * reading and writing share one table. Placeholders such as the bundle folder stay plain text
 * here; nothing in this code expands them.
 */
#include "bundle/MCPBManifest.h"

#include "base/CaseAndSpace.h"

namespace vellumbry {

namespace {

constexpr std::string_view dirname = "${__dirname}";

}  // namespace

std::optional<MCPBServerType> MCPBServerType::fromRawValue(std::string_view raw)
{
    // The comparison is exact, so "Node" gives nothing. A new type has to be in allCases and have
    // its own case in rawValue, or it can't be read back.
    for (const MCPBServerType type : allCases()) {
        if (type.rawValue() == raw)
            return type;
    }
    return std::nullopt;
}

std::string_view MCPBServerType::rawValue() const
{
    switch (value) {
    case node:
        return "node";
    case python:
        return "python";
    case binary:
        return "binary";
    case uv:
        return "uv";
    }
    return "node";
}

std::string_view MCPBServerType::label() const
{
    switch (value) {
    case node:
        return "Node.js";
    case python:
        return "Python (bundled packages)";
    case binary:
        return "Binary (compiled program)";
    case uv:
        return "Python with uv";
    }
    return "Node.js";
}

MCPBServerType::Launch MCPBServerType::defaults(std::string_view entryPoint) const
{
    // For "server/index.js" this gives "${__dirname}/server/index.js", which works wherever the
    // bundle is unpacked.
    const std::string inBundle = std::string(dirname) + "/" + std::string(entryPoint);
    switch (value) {
    case node:
        return { "node", { inBundle }, {} };
    case python:
        // PYTHONPATH lets Python import the packages that the bundle carries in server/lib.
        return { "python3", { inBundle }, { MCPBEnvVar("PYTHONPATH", std::string(dirname) + "/server/lib") } };
    case binary:
        // The program is itself the command, so it needs no arguments.
        return { inBundle, {}, {} };
    case uv:
        // uv changes to the folder given with --directory first, so the entry point stays
        // relative.
        return { "uv", { "run", "--directory", std::string(dirname), std::string(entryPoint) }, {} };
    }
    return {};
}

std::optional<MCPBSettingType> MCPBSettingType::fromRawValue(std::string_view raw)
{
    for (const MCPBSettingType type : allCases()) {
        if (type.rawValue() == raw)
            return type;
    }
    return std::nullopt;
}

std::string_view MCPBSettingType::rawValue() const
{
    switch (value) {
    case string:
        return "string";
    case number:
        return "number";
    case boolean:
        return "boolean";
    case directory:
        return "directory";
    case file:
        return "file";
    }
    return "string";
}

std::string_view MCPBSettingType::label() const
{
    switch (value) {
    case string:
        return "Text";
    case number:
        return "Number";
    case boolean:
        return "On/off";
    case directory:
        return "Folder";
    case file:
        return "File";
    }
    return "Text";
}

// Even a blank setting gets its own id, so several empty ones can be told apart.
MCPBSetting::MCPBSetting() : id(UUID::random()) { }

MCPBSetting::MCPBSetting(std::string key, MCPBSettingType type, std::string title, std::string description,
    bool required, bool sensitive, bool multiple, std::string defaultValue, std::optional<double> min,
    std::optional<double> max)
    : id(UUID::random())
    , key(std::move(key))
    , type(type)
    , title(std::move(title))
    , description(std::move(description))
    , required(required)
    , sensitive(sensitive)
    , multiple(multiple)
    , defaultValue(std::move(defaultValue))
    , min(min)
    , max(max)
{
}

std::string MCPBSetting::reference() const
{
    // Built from the current key on each call: "api_key" gives "${user_config.api_key}".
    return "${user_config." + key + "}";
}

MCPBEnvVar::MCPBEnvVar(std::string name, std::string value)
    : id(UUID::random()), name(std::move(name)), value(std::move(value))
{
}

MCPBTool::MCPBTool(std::string name, std::string description)
    : id(UUID::random()), name(std::move(name)), description(std::move(description))
{
}

std::string MCPBManifest::manifestVersion() const
{
    // Follows the server type, so a change of type changes the version as well.
    return serverType == MCPBServerType::uv ? "0.4" : "0.3";
}

// Markers count anywhere in the name and in either case, so "db_password" and "keyboard" both give
// true, and an empty name gives false. The result is a guess from the name alone; no value is
// looked at.
bool MCPB::looksSecret(std::string_view name)
{
    const std::string upper = text::uppercased(name);
    for (const std::string_view marker : { "KEY", "TOKEN", "SECRET", "PASSWORD", "PASSWD", "PASS", "CREDENTIAL", "AUTH" }) {
        if (upper.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

std::string_view MCPB::manifestSpecURL()
{
    return "https://github.com/anthropics/mcpb/blob/main/MANIFEST.md";
}

}  // namespace vellumbry
