#pragma once

#include "model/APIRequest.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::app {

// The texts and rules of the URL bar, by the request's kind (and an MCP request's transport).
namespace URLBarText {

// The address field edits the program of a local MCP server, and the URL of everything else.
bool editsCommand(const APIRequest& request);
QString placeholder(const APIRequest& request);
QString addressLabel(const APIRequest& request);

// The action button of HTTP and GraphQL requests, by whether a send runs.
struct Action {
    QString title;
    QString help;
    bool prominent = true;
    bool destructive = false;
};
Action sendAction(bool running);
// The action button of a WebSocket request, by whether a connection is open or opening.
Action connectAction(bool connectedOrConnecting);

// The address is only the scheme a new request was given ("wss://"): it is selected whenever the
// field takes the focus, so that what the user types replaces it.
bool selectsWhenFocused(const APIRequest& request);

// A URL that begins with two schemes ("wss://ws://host", typed or pasted after a scheme that was
// there) keeps the second, the one the user gave; any other text stays as it is.
std::string withoutDoubledScheme(std::string_view url);

} // namespace URLBarText

// The request after the address field was given a new text: for a URL, the query and path rows
// follow it in the same edit; for a local MCP server, the program.
APIRequest withAddress(APIRequest request, std::string_view text);

} // namespace vellumbry::app
