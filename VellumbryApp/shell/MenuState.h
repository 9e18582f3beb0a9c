#pragma once

#include "MCPSession.h"
#include "Selection.h"
#include "SocketSession.h"

#include "model/APIRequest.h"

#include <optional>
#include <string>

namespace vellumbry::app {

class AppModel;

// What the menus' titles and enable rules read of the app state, taken at once.
struct MenuState {
    bool hasCollection = false;
    bool hasSelection = false;
    // The kind of the selected request; none when no request is selected.
    std::optional<RequestKind> requestKind;
    // The current collection is a .bru or single-file one, which only a conversion can edit.
    bool currentReadOnly = false;
    bool responseBelow = false;
    // The request screen on screen is wide enough for the response on the right (true without
    // one); when it is not, the response is below whatever the preference says.
    bool responseBesideFits = true;
    SidebarMode sidebarMode = SidebarMode::collections;
    std::string sendTitle = "Send";

    bool hasRequest() const { return requestKind.has_value(); }
    // The selected request is on screen: the history shows past sends in its place.
    bool showsRequest() const { return hasRequest() && sidebarMode == SidebarMode::collections; }
    bool httpLike() const { return requestKind && isHTTPLike(*requestKind); }

    friend bool operator==(const MenuState&, const MenuState&) = default;
};

// The title of the send command: what the command does to the selected request now.
std::string sendTitle(std::optional<RequestKind> kind, std::optional<MCPSession::Status> mcp, bool toolChosen,
    std::optional<SocketSession::Status> socket);

// The layout item names the layout it switches to, from the one on screen.
std::string responseLayoutTitle(bool responseBelow);
std::string responseLayoutTitle(const MenuState& state);
// Switching is offered only where the response could stand on the right.
bool canSwitchResponseLayout(const MenuState& state);

// Reads the model. The selected WebSocket or MCP request gets its session made when it has none,
// so that the menus can follow its status from then on.
MenuState menuState(AppModel& model);

} // namespace vellumbry::app
