#pragma once

#include "base/UUID.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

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

    AppAlert(std::string title, std::string message, std::optional<Action> action = std::nullopt)
        : title(std::move(title)), message(std::move(message)), action(std::move(action))
    {
    }
};

// A send or connect waiting for the answer whether the collection's scripts may run.
struct PendingScripts {
    std::shared_ptr<Workspace> workspace;
    std::string requestID;
};

}  // namespace vellumbry::app
