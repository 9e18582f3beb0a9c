/*
 * Turns the model's state into the plain values the menus show. menuState() takes the snapshot,
 * and the other functions derive titles and one enable rule from values alone, so they need no
 * model.
 */
#include "MenuState.h"

#include "AppModel.h"

namespace vellumbry::app {

// An absent status compares unequal to every status, so a request without a session reads
// "Connect". A connected MCP request with no tool chosen also stays at "Connect".
std::string sendTitle(std::optional<RequestKind> kind, std::optional<MCPSession::Status> mcp, bool toolChosen,
    std::optional<SocketSession::Status> socket)
{
    if (kind == RequestKind::mcp)
        return mcp == MCPSession::Status::connected && toolChosen ? "Call Tool" : "Connect";
    if (kind == RequestKind::websocket) {
        const bool live = socket == SocketSession::Status::open || socket == SocketSession::Status::connecting;
        return live ? "Disconnect" : "Connect";
    }
    return "Send";
}

std::string responseLayoutTitle(bool responseBelow)
{
    return responseBelow ? "Response on the Right" : "Response Below";
}

// With the preference on the right but no room for it, the response is below, so the title reads
// "Response on the Right" while canSwitchResponseLayout() is false.
std::string responseLayoutTitle(const MenuState& state)
{
    return responseLayoutTitle(state.responseBelow || !state.responseBesideFits);
}

bool canSwitchResponseLayout(const MenuState& state)
{
    return state.responseBesideFits;
}

// Leaves responseBesideFits at its default of true, as it is not read from the model here. Without
// a selected request the kind stays empty and the send title stays "Send".
MenuState menuState(AppModel& model)
{
    MenuState state;
    state.hasCollection = !model.workspaces().empty();
    // A problem row is no item to rename.
    state.hasSelection = model.selection().has_value() && !model.selection()->problem();
    if (const Workspace* current = model.currentWorkspace())
        state.currentReadOnly = current->isReadOnly();
    state.responseBelow = model.prefs().responseBelow();
    state.sidebarMode = model.sidebarMode();
    const auto selected = model.selectedRequest();
    if (!selected)
        return state;
    const auto& [workspace, request] = *selected;
    state.requestKind = request.kind;
    std::optional<MCPSession::Status> mcp;
    std::optional<SocketSession::Status> socket;
    // Asked only for the matching kind, because asking creates the session when there is none.
    if (request.kind == RequestKind::mcp)
        mcp = model.mcpSession(request.id, *workspace).status();
    if (request.kind == RequestKind::websocket)
        socket = model.socketSession(request.id, *workspace).status();
    state.sendTitle = sendTitle(request.kind, mcp, !request.mcp.tool.empty(), socket);
    return state;
}

} // namespace vellumbry::app
