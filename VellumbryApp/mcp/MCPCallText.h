#pragma once

#include "MCPSession.h"

#include "mcp/MCPForm.h"
#include "mcp/MCPTool.h"
#include "model/APIRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::app {

// One item of the tool picker.
struct MCPToolChoice {
    std::string title;
    // The tool name that choosing it stores.
    std::string value;

    friend bool operator==(const MCPToolChoice&, const MCPToolChoice&) = default;
};

// The rules of the Call tab: which tool is chosen, what the picker lists, when Call is possible,
// and the texts of the form and its rows. Everything here is derived from the request and the
// session as they are now.
struct MCPCallText {
    // The first listed tool with exactly this name; none when no listed tool has it.
    static const MCPTool* selectedTool(const std::vector<MCPTool>& tools, std::string_view name);
    // The form's fields for the chosen tool; none without one.
    static std::vector<MCPField> fields(const MCPTool* selected);
    // Why the arguments text, as typed, is not a JSON object; none when it is (blank text is).
    static std::optional<std::string> argumentsError(std::string_view arguments);
    // The picker's items: a stored name no listed tool has (or "Choose a tool") first, so that it
    // stays visible and chosen, then every listed tool.
    static std::vector<MCPToolChoice> toolChoices(const std::vector<MCPTool>& tools, std::string_view name);
    static bool canCall(MCPSession::Status status, std::string_view tool, bool busy);
    static constexpr std::string_view callHelp = "Call the tool with these arguments (Ctrl+Return)";

    // "The server says: read only, idempotent."; none for a tool without hints.
    static std::optional<std::string> hintLine(const MCPTool& tool);
    // The note shown while nothing is chosen and no server is connected.
    static std::optional<std::string> connectNote(const MCPTool* selected, MCPSession::Status status);
    // "Fill In the Required Arguments" is offered for a chosen tool while the text is blank.
    static bool offersFillIn(const MCPTool* selected, std::string_view arguments);
    // The form's line over its disabled rows.
    static std::string formError(std::string_view argumentsError);

    // The request after the user picked a tool: its name, and when the server lists it, a new
    // arguments text with a placeholder for each required argument.
    static APIRequest choosingTool(APIRequest request, std::string_view name, const std::vector<MCPTool>& tools);

    // A field row's texts.
    static std::string placeholder(MCPField::Kind kind);
    static std::string invalidMessage(MCPField::Kind kind);
    // What a screen reader says after the field's name, as the row shows it around the field:
    // "number, required. How many results to return".
    static std::string fieldDescription(const MCPField& field);
};

} // namespace vellumbry::app
