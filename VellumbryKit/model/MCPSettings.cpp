/*
 * Carries MCP settings to and from a JSON object, and compares and hashes them. The four functions
 * each name the same eight fields, so a new field has to be added to all of them, or it is lost on
 * saving or ignored in comparison.
 */
#include "model/MCPSettings.h"

#include "model/FieldCoding.h"

namespace vellumbry {

using namespace fieldcoding;

std::string_view rawValue(MCPTransport transport)
{
    switch (transport) {
    case MCPTransport::http:
        return "http";
    case MCPTransport::stdio:
        return "stdio";
    case MCPTransport::sse:
        return "sse";
    }
    // Reached only by a value outside the three cases, such as one cast from an integer. A new
    // case needs its text here and an entry in EnumCases, which fromRawValue searches.
    return {};
}

Tree MCPSettings::toJSON() const
{
    return Tree::object({
        { "transport", raw(transport) },
        { "command", text(command) },
        { "args", texts(args) },
        { "env", list(env) },
        { "directory", text(directory) },
        { "protocolVersion", text(protocolVersion) },
        { "tool", text(tool) },
        { "arguments", text(arguments) },
    });
}

MCPSettings MCPSettings::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    MCPSettings settings;
    settings.transport = fields.raw<MCPTransport>("transport");
    settings.command = fields.text("command");
    settings.args = fields.texts("args");
    settings.env = fields.list<KeyValue>("env");
    settings.directory = fields.text("directory");
    settings.protocolVersion = fields.text("protocolVersion");
    settings.tool = fields.text("tool");
    settings.arguments = fields.text("arguments");
    return settings;
}

bool operator==(const MCPSettings& a, const MCPSettings& b)
{
    // Rows of `env` compare with KeyValue's own equality, so their ids don't count, but their
    // order does.
    return a.transport == b.transport && sameText(a.command, b.command) && sameTexts(a.args, b.args)
        && a.env == b.env && sameText(a.directory, b.directory) && sameText(a.protocolVersion, b.protocolVersion)
        && sameText(a.tool, b.tool) && sameText(a.arguments, b.arguments);
}

std::size_t MCPSettings::hash() const
{
    return Hasher()
        .raw(transport)
        .text(command)
        .texts(args)
        .list(env)
        .text(directory)
        .text(protocolVersion)
        .text(tool)
        .text(arguments)
        .result();
}

}  // namespace vellumbry
