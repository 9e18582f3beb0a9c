/*
 * Works out what the call editor shows and allows, from plain values and without widgets or state
 * of its own. The editor's refresh passes in the session's tools and status with the request's
 * tool name and arguments, and gets back the selected tool, its fields, the picker's choices and
 * the messages. Most of these accept a null tool, which stands for a name the server doesn't list.
 */
#include "mcp/MCPCallText.h"

namespace vellumbry::app {

// The pointer leads into the given list, so it is good only while that list is unchanged. The
// first tool with the name wins.
const MCPTool* MCPCallText::selectedTool(const std::vector<MCPTool>& tools, std::string_view name)
{
    for (const MCPTool& tool : tools) {
        if (tool.name == name)
            return &tool;
    }
    return nullptr;
}

std::vector<MCPField> MCPCallText::fields(const MCPTool* selected)
{
    return selected ? MCPForm::fields(selected->inputSchema) : std::vector<MCPField>();
}

std::optional<std::string> MCPCallText::argumentsError(std::string_view arguments)
{
    // The parse is run only for its exception, and the parsed result is dropped.
    try {
        MCPForm::parseArguments(arguments);
        return std::nullopt;
    } catch (const ParseError& error) {
        return error.message();
    }
}

std::vector<MCPToolChoice> MCPCallText::toolChoices(const std::vector<MCPTool>& tools, std::string_view name)
{
    std::vector<MCPToolChoice> choices;
    // An unlisted name goes first so the picker can still show it: tools a and b with the name c
    // give c, a, b. An empty name reads "Choose a tool" and keeps an empty value.
    if (!selectedTool(tools, name))
        choices.push_back({ name.empty() ? "Choose a tool" : std::string(name), std::string(name) });
    for (const MCPTool& tool : tools)
        choices.push_back({ tool.title.value_or(tool.name), tool.name });
    return choices;
}

bool MCPCallText::canCall(MCPSession::Status status, std::string_view tool, bool busy)
{
    return status == MCPSession::Status::connected && !tool.empty() && !busy;
}

std::optional<std::string> MCPCallText::hintLine(const MCPTool& tool)
{
    const std::vector<std::string> labels = tool.hintLabels();
    if (labels.empty())
        return std::nullopt;
    std::string line = "The server says: ";
    // Labels x and y give "The server says: x, y."
    for (std::size_t index = 0; index < labels.size(); ++index)
        line += (index ? ", " : "") + labels[index];
    return line + ".";
}

std::optional<std::string> MCPCallText::connectNote(const MCPTool* selected, MCPSession::Status status)
{
    // A selected tool silences the note even when the session isn't connected.
    if (selected || status == MCPSession::Status::connected)
        return std::nullopt;
    return "Connect to list the server\u2019s tools. You can type a tool\u2019s name and its arguments now; "
           "they\u2019re "
           "saved with the request.";
}

bool MCPCallText::offersFillIn(const MCPTool* selected, std::string_view arguments)
{
    // Blank means empty or JSON white space only, so a typed {} counts as content and gets no
    // offer.
    return selected && arguments.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string MCPCallText::formError(std::string_view argumentsError)
{
    return std::string(argumentsError) + " Fix it on the JSON side to use the form.";
}

APIRequest MCPCallText::choosingTool(APIRequest request, std::string_view name, const std::vector<MCPTool>& tools)
{
    // The name is set in any case, but the arguments are replaced only when the tool is listed,
    // since the skeleton comes from its schema.
    request.mcp.tool = std::string(name);
    if (const MCPTool* tool = selectedTool(tools, name))
        request.mcp.arguments = MCPForm::requiredSkeleton(tool->inputSchema);
    return request;
}

std::string MCPCallText::placeholder(MCPField::Kind kind)
{
    switch (kind) {
    case MCPField::Kind::number:
    case MCPField::Kind::integer:
        return "0";
    case MCPField::Kind::json:
        return "JSON, like [\"a\"] or {\"k\": 1}";
    // The kinds without a placeholder are listed rather than left to a default, so a compiler can
    // warn when a new kind isn't handled.
    case MCPField::Kind::string:
    case MCPField::Kind::boolean:
        break;
    }
    return "";
}

std::string MCPCallText::fieldDescription(const MCPField& field)
{
    std::string said(rawValue(field.kind));
    if (field.required)
        said += ", required";
    if (field.description && !field.description->empty())
        said += ". " + *field.description;
    return said;
}

std::string MCPCallText::invalidMessage(MCPField::Kind kind)
{
    if (kind == MCPField::Kind::json)
        return "Not valid JSON yet.";
    const std::string word(rawValue(kind));
    // The article follows the first letter, so a word starting with i gets "Not an". The word must
    // not be empty, as front() needs a character.
    const bool vowel = std::string_view("aeiou").find(word.front()) != std::string_view::npos;
    return (vowel ? "Not an " : "Not a ") + word + " yet.";
}

} // namespace vellumbry::app
