/*
 * Holds the wording and small rules behind the server controls, apart from any widget. The
 * functions work only on their arguments and on fixed protocol and command tables, so views can
 * call them on each refresh and compare the results. Two groups belong together: the argument list
 * and its editor text convert into each other, and the revision items are both the picker's
 * content and the list in which a stored value is looked up.
 */
#include "mcp/MCPServerText.h"

#include "mcp/MCPCommand.h"
#include "mcp/MCPProtocol.h"
#include "mcp/MCPTransportText.h"

namespace vellumbry::app {

MCPConnectButtonFace MCPConnectButtonFace::make(MCPSession::Status status, MCPTransport transport)
{
    const bool local = transport == MCPTransport::stdio;
    switch (status) {
    case MCPSession::Status::connected:
    // A connection still being made offers Disconnect too, so the user can give it up without
    // waiting for it.
    case MCPSession::Status::connecting:
        return { "Disconnect", local ? "Disconnect and stop the program" : "Disconnect from the server", true };
    case MCPSession::Status::idle:
    case MCPSession::Status::closed:
        break;
    }
    return { "Connect",
        local ? "Run the command and connect (you confirm it first)"
              : "Connect and list the server\u2019s tools (Ctrl+Return)",
        false };
}

// Needs at least one word, the program itself: the count of the others is the size less one. Two
// words give "the other 1 word", three give "the other 2 words".
std::string MCPServerText::commandLineNote(const std::vector<std::string>& words)
{
    const std::size_t count = words.size() - 1;
    return "The program field holds a whole command line. Vellumbry runs one program, \u201C" + words.front()
        + "\u201D, and passes it the arguments listed below: move the other " + std::to_string(count)
        + (count == 1 ? " word" : " words") + " there?";
}

// The request is taken by value, so the caller's copy stays as it was. With the words npx, -y,
// server and the old argument --debug, the command becomes npx and the arguments -y, server,
// --debug, which is the order they would have on one command line.
APIRequest MCPServerText::movingArguments(APIRequest request, const std::vector<std::string>& words)
{
    request.mcp.command = words.front();
    std::vector<std::string> arguments(words.begin() + 1, words.end());
    arguments.insert(arguments.end(), request.mcp.args.begin(), request.mcp.args.end());
    request.mcp.args = std::move(arguments);
    return request;
}

std::string MCPServerText::environmentCaption()
{
    std::string names = "PATH";
    const auto& inherited = MCPCommand::inheritedNames;
    // The last name is joined with "and", the earlier ones with commas: inherited names A and B
    // give "PATH, A and B".
    for (std::size_t index = 0; index < std::size(inherited); ++index)
        names += (index + 1 == std::size(inherited) ? " and " : ", ") + std::string(inherited[index]);
    return "The program gets only these and " + names
        + ". Values named like a secret (API_KEY, GITHUB_TOKEN\u2026) go to your keyring, as headers do.";
}

std::string MCPServerText::transportMenuName(MCPTransport transport)
{
    return "MCP, " + std::string(label(transport));
}

std::string MCPServerText::transportMenuHelp(MCPTransport transport)
{
    return "How Vellumbry reaches the server: " + std::string(label(transport));
}

std::string_view MCPServerText::transportNote(MCPTransport transport)
{
    switch (transport) {
    case MCPTransport::http:
        return "Each message is a POST to the URL above. Headers and Auth go on every request.";
    case MCPTransport::stdio:
        return "Vellumbry runs the program above directly (no shell) and talks to it on its standard input and "
               "output. You see the exact command and confirm it each time before it runs.";
    case MCPTransport::sse:
        // Leaves the switch for the text below, so that the function returns a note on every path.
        break;
    }
    return "The deprecated transport of 2024-11-05: a GET opens an event stream that names where to POST. For "
           "servers that haven\u2019t moved to Streamable HTTP.";
}

// Line breaks go between the arguments, with none after the last, so an empty list gives an empty
// text.
std::string MCPServerText::argumentsText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (index)
            text += '\n';
        text += arguments[index];
    }
    return text;
}

std::vector<std::string> MCPServerText::arguments(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // On the last line `end` is npos and the rest of the text is taken. An empty line in the
        // middle becomes an empty argument: "a", a blank line and "b" give three arguments.
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // The loop adds a line before it can end, so back() is valid even for an empty text, whose
    // single empty line is dropped here to give no arguments.
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

std::vector<MCPRevisionItem> MCPServerText::revisionItems()
{
    std::vector<MCPRevisionItem> items { { "Automatic", "" } };
    for (const std::string_view revision : MCPProtocol::knownRevisions)
        items.push_back({ std::string(revision), std::string(revision) });
    return items;
}

// An index into revisionItems(), so it fits a picker filled from that list in the same order. The
// empty text finds "Automatic" at index 0.
std::optional<std::size_t> MCPServerText::revisionIndex(std::string_view stored)
{
    const std::vector<MCPRevisionItem> items = revisionItems();
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (items[index].value == stored)
            return index;
    }
    return std::nullopt;
}

std::string MCPServerText::revisionCaption()
{
    // The sentence points the user at the public MCP standard, which describes the fallback.
    return "Automatic speaks " + std::string(MCPProtocol::latestRevision)
        + " and falls back to the initialize handshake for servers on " + std::string(MCPProtocol::olderRevisions[0])
        + " or earlier, as the spec describes.";
}

std::vector<MCPSummaryRow> MCPServerText::summaryRows(const MCPServerInfo& info)
{
    std::string name = info.name.value_or("");
    // Either part may be missing: "demo" and "1.2" give "demo 1.2", a version alone gives "1.2",
    // and with neither the Name row has an empty value.
    if (info.version)
        name += (name.empty() ? "" : " ") + *info.version;

    std::string offers;
    // Only the names of the top-level capabilities are listed, not what they contain. When the
    // value has no members to give, the row says that nothing was declared.
    if (const Tree::Object* members = info.capabilities.pairs()) {
        for (const Tree::Pair& member : *members)
            offers += (offers.empty() ? "" : ", ") + member.key;
    }

    std::vector<MCPSummaryRow> rows {
        { "Name", name },
        { "Revision", info.protocolVersion + (info.isLatestRevision() ? "" : " (initialize handshake)") },
        { "Offers", offers.empty() ? "nothing declared" : offers },
    };
    if (info.instructions && !info.instructions->empty())
        rows.push_back({ "Instructions", *info.instructions });
    return rows;
}

} // namespace vellumbry::app
