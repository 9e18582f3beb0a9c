#include "request/URLBarText.h"

#include "building/URLText.h"

namespace vellumbry::app {

namespace URLBarText {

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

} // namespace URLBarText

APIRequest withAddress(APIRequest request, std::string_view text)
{
    if (URLBarText::editsCommand(request)) {
        request.mcp.command = std::string(text);
        return request;
    }
    request.params = URLText::syncParams(text, request.url, request.params);
    request.url = std::string(text);
    return request;
}

} // namespace vellumbry::app
