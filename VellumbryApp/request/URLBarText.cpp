/*
 * Decides what the address row says and how its text is stored in a request, without touching a
 * widget. The wording functions choose by request kind, MCP transport or running state, and
 * withAddress turns typed text into a changed copy of the request.
 */
#include "request/URLBarText.h"

#include "building/TextRules.h"
#include "building/URLText.h"

namespace vellumbry::app {

namespace URLBarText {

// Asked both when the address is shown and when it is stored, so the field reads and writes the
// same member.
bool editsCommand(const APIRequest& request)
{
    return request.kind == RequestKind::mcp && request.mcp.transport == MCPTransport::stdio;
}

QString placeholder(const APIRequest& request)
{
    switch (request.kind) {
    case RequestKind::http:
    case RequestKind::graphql:
        return QStringLiteral("Enter a URL, like {{baseUrl}}/users");
    case RequestKind::websocket:
        return QStringLiteral("wss://example.com/socket");
    case RequestKind::mcp:
        switch (request.mcp.transport) {
        case MCPTransport::stdio:
            return QStringLiteral("Program to run, like npx or /usr/local/bin/node");
        case MCPTransport::sse:
            return QStringLiteral("http://localhost:3000/sse");
        case MCPTransport::http:
            return QStringLiteral("http://localhost:3000/mcp");
        }
    }
    return {};
}

QString addressLabel(const APIRequest& request)
{
    if (editsCommand(request))
        return QStringLiteral("Program to run");
    if (request.kind == RequestKind::mcp)
        return QStringLiteral("MCP endpoint URL");
    return QStringLiteral("URL");
}

Action sendAction(bool running)
{
    if (running)
        return { QStringLiteral("Cancel"), QStringLiteral("Stop the request (Ctrl+.)"), false, false };
    return { QStringLiteral("Send"), QStringLiteral("Send the request (Ctrl+Return)"), true, false };
}

Action connectAction(bool connectedOrConnecting)
{
    if (connectedOrConnecting)
        return { QStringLiteral("Disconnect"), QStringLiteral("Close the connection (Ctrl+Return)"), true, true };
    return { QStringLiteral("Connect"), QStringLiteral("Open the connection (Ctrl+Return)"), true, false };
}

// Matches only the bare scheme, where selecting everything lets a pasted full address replace it.
bool selectsWhenFocused(const APIRequest& request)
{
    return request.kind == RequestKind::websocket && request.url == "wss://";
}

std::string withoutDoubledScheme(std::string_view url)
{
    const auto schemeLength = [](std::string_view text) -> std::size_t {
        for (const std::string_view scheme : { "https://", "http://", "wss://", "ws://" }) {
            if (text.size() >= scheme.size() && text::lowercased(text.substr(0, scheme.size())) == scheme)
                return scheme.size();
        }
        return 0;
    };
    const std::size_t first = schemeLength(url);
    if (first == 0 || schemeLength(url.substr(first)) == 0)
        return std::string(url);
    return std::string(url.substr(first));
}

} // namespace URLBarText

APIRequest withAddress(APIRequest request, std::string_view text)
{
    if (URLBarText::editsCommand(request)) {
        request.mcp.command = std::string(text);
        return request;
    }
    const std::string url = URLBarText::withoutDoubledScheme(text);
    // Must come before the new URL is stored, since syncParams is given the old and the new
    // address together with the present parameters.
    request.params = URLText::syncParams(url, request.url, request.params);
    request.url = url;
    return request;
}

} // namespace vellumbry::app
