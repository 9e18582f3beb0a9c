#pragma once

#include "MCPSession.h"

#include "mcp/MCPServerInfo.h"
#include "model/APIRequest.h"
#include "model/MCPSettings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::app {

// The face of the connect button: what it does for the session's state, and its help for the
// request's transport.
struct MCPConnectButtonFace {
    std::string title;
    std::string help;
    // Disconnect (tinted red) rather than connect.
    bool disconnects = false;

    static MCPConnectButtonFace make(MCPSession::Status status, MCPTransport transport);
    friend bool operator==(const MCPConnectButtonFace&, const MCPConnectButtonFace&) = default;
};

// One item of the protocol revision picker.
struct MCPRevisionItem {
    std::string title;
    // What choosing it stores in the request; the empty text is Automatic.
    std::string value;

    friend bool operator==(const MCPRevisionItem&, const MCPRevisionItem&) = default;
};

// One row of the connected server's summary.
struct MCPSummaryRow {
    std::string label;
    std::string value;

    friend bool operator==(const MCPSummaryRow&, const MCPSummaryRow&) = default;
};

// The texts and rules of the transport menu, the connect button, the Server tab and the server
// summary.
struct MCPServerText {
    // "MCP, Streamable HTTP"
    static std::string transportMenuName(MCPTransport transport);
    // "How Vellumbry reaches the server: Streamable HTTP"
    static std::string transportMenuHelp(MCPTransport transport);
    // What the Server tab says under the transport picker.
    static std::string_view transportNote(MCPTransport transport);

    // The arguments editor's text: one argument a line.
    static std::string argumentsText(const std::vector<std::string>& arguments);
    // Back from the editor: one argument per line, exactly as typed; only a last empty line is
    // dropped, so a text that ends with a line break adds no empty argument.
    static std::vector<std::string> arguments(std::string_view text);

    // The note the Server tab shows while the program field holds a whole command line, whose
    // words are given, the program first.
    static std::string commandLineNote(const std::vector<std::string>& words);
    // The request with the program alone in the program field, and the rest of the command
    // line's words before the arguments it had.
    static APIRequest movingArguments(APIRequest request, const std::vector<std::string>& words);

    // The caption under the environment rows: it names every variable the program gets besides
    // the rows, as the child's environment is built.
    static std::string environmentCaption();

    // "Automatic", then the known revisions newest first.
    static std::vector<MCPRevisionItem> revisionItems();
    // The item that shows the stored revision; none for a revision the app doesn't know, which
    // stays stored as it is until the user picks an item.
    static std::optional<std::size_t> revisionIndex(std::string_view stored);
    static std::string revisionCaption();

    // Name, Revision and Offers, and Instructions when the server gave any.
    static std::vector<MCPSummaryRow> summaryRows(const MCPServerInfo& info);
};

} // namespace vellumbry::app
