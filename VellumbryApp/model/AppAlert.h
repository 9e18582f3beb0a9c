#pragma once

#include "base/UUID.h"
#include "mcp/MCPConnection.h"
#include "mcp/MCPLogMasking.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

class Workspace;

// The one alert the model asks the main window to show. Every alert made is a new identity.
struct AppAlert {
    struct Action {
        std::string title;
        std::function<void()> run;
    };

    UUID id = UUID::random();
    std::string title;
    std::string message;
    std::optional<Action> action;
    // Where dismissing the alert is a choice of its own: the title of the button that dismisses it
    // (otherwise "OK"), and what dismissing it in any way does.
    std::optional<Action> dismissal;

    AppAlert(std::string title, std::string message, std::optional<Action> action = std::nullopt,
        std::optional<Action> dismissal = std::nullopt)
        : title(std::move(title))
        , message(std::move(message))
        , action(std::move(action))
        , dismissal(std::move(dismissal))
    {
    }
};

// A send or connect waiting for the answer whether the collection's scripts may run.
struct PendingScripts {
    std::shared_ptr<Workspace> workspace;
    std::string requestID;
};

// A local MCP server program waiting for the user's confirmation before it starts.
struct PendingLaunch {
    std::shared_ptr<Workspace> workspace;
    std::string requestID;
    MCPConnection connection;
    // Environment names whose values the confirmation shows masked.
    std::vector<std::string> secretNames;
    // The secrets the exchange log hides once the program runs.
    MCPLogMasking masking;
};

}  // namespace vellumbry::app
