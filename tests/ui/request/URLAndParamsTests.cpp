/*
 * Checks that a request's address text and its parameter rows stay in step, whichever of the two
 * is edited. withAddress takes new address text and rebuilds the rows from it, while withQueryRows
 * takes rows and rewrites the URL's query; withPathRows changes values and leaves the URL alone.
 * The functions return the edited request, so the tests chain calls by assigning the result back.
 * The texts the URL bar shows, and its handling of a scheme typed twice, are checked here too.
 */
#include "request/ParamRows.h"
#include "request/URLBarText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumbry::app {
namespace {

APIRequest httpRequest(const std::string& url)
{
    return APIRequest("users.yml", "Users", RequestKind::http, "GET", url);
}

// Reduces rows to name and value, in order, so that they can be compared with literals. Ids differ
// between rows built separately, so comparing whole rows would not do.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<Param>& rows)
{
    std::vector<std::pair<std::string, std::string>> shown;
    for (const Param& row : rows)
        shown.emplace_back(row.name, row.value);
    return shown;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(URLBar, typingAQueryAddsItsRowsInTheSameEdit)
{
    APIRequest request = httpRequest("https://api.test/users");
    request = withAddress(request, "https://api.test/users?page=2");
    EXPECT_EQ(request.url, "https://api.test/users?page=2");
    EXPECT_EQ(pairs(queryRows(request)), (Pairs { { "page", "2" } }));
    EXPECT_TRUE(queryRows(request).front().enabled);
}

TEST(URLBar, enabledQueryRowsTakeTheItemsByPositionKeepingTheirIdentity)
{
    APIRequest request = httpRequest("https://api.test/users?a=1&b=2");
    request.params = { Param("a", "1", Param::Kind::query, true, "first"), Param("off", "x", Param::Kind::query, false),
        Param("b", "2") };
    const UUID first = request.params[0].id;
    const UUID disabled = request.params[1].id;

    // The one item left, a=10, goes to the first enabled query row, which keeps its id and
    // description while its value turns from 1 to 10. No item is left for the row b, so it goes,
    // and two rows remain.
    request = withAddress(request, "https://api.test/users?a=10");
    ASSERT_EQ(request.params.size(), 2u);
    EXPECT_EQ(request.params[0].id, first);
    EXPECT_EQ(request.params[0].value, "10");
    EXPECT_EQ(request.params[0].description, "first");
    EXPECT_EQ(request.params[1].id, disabled); // a disabled row is not the URL's to take away
}

TEST(URLBar, pathSegmentsBecomePathRowsThatKeepTheirValues)
{
    APIRequest request = httpRequest("https://api.test/users/:id");
    // Setting the same address again is what makes the path row here: rows are derived from the
    // text on each call, even when the text has not changed.
    request = withAddress(request, "https://api.test/users/:id");
    ASSERT_EQ(pathRows(request).size(), 1u);
    // The lambda edits a copy of the existing row, so its id and kind stay as they were and only
    // the value changes.
    request = withPathRows(request, { [&] {
        Param row = pathRows(request).front();
        row.value = "42";
        return row;
    }() });
    EXPECT_EQ(request.url, "https://api.test/users/:id"); // a path value never edits the URL

    // The row for :id is found again and keeps 42, while :post is new and starts with an empty
    // value.
    request = withAddress(request, "https://api.test/users/:id/posts/:post");
    EXPECT_EQ(pairs(pathRows(request)), (Pairs { { "id", "42" }, { "post", "" } }));
}

TEST(URLBar, aLocalServerProgramIsEditedInsteadOfTheURL)
{
    APIRequest request("tools.yml", "Tools", RequestKind::mcp, "GET", "http://localhost:3000/mcp");
    request.mcp.transport = MCPTransport::stdio;
    // With the stdio transport the whole text is the command, so ?x=1 is not split off into a
    // query row and the stored URL stays for the other transports.
    request = withAddress(request, "npx server?x=1");
    EXPECT_EQ(request.mcp.command, "npx server?x=1");
    EXPECT_EQ(request.url, "http://localhost:3000/mcp");
    EXPECT_TRUE(request.params.empty());
}

TEST(URLBar, textsFollowTheKindAndTransport)
{
    struct Case {
        RequestKind kind;
        MCPTransport transport;
        QString placeholder;
        QString label;
    };
    // The transport varies only in the MCP rows, where it decides both the example address and,
    // for stdio, the label.
    const std::vector<Case> cases {
        { RequestKind::http, MCPTransport::http, "Enter a URL, like {{baseUrl}}/users", "URL" },
        { RequestKind::graphql, MCPTransport::http, "Enter a URL, like {{baseUrl}}/users", "URL" },
        { RequestKind::websocket, MCPTransport::http, "wss://example.com/socket", "URL" },
        { RequestKind::mcp, MCPTransport::http, "http://localhost:3000/mcp", "MCP endpoint URL" },
        { RequestKind::mcp, MCPTransport::sse, "http://localhost:3000/sse", "MCP endpoint URL" },
        { RequestKind::mcp, MCPTransport::stdio, "Program to run, like npx or /usr/local/bin/node", "Program to run" },
    };
    for (const Case& kindCase : cases) {
        APIRequest request("a.yml", "A", kindCase.kind, "GET", "");
        request.mcp.transport = kindCase.transport;
        EXPECT_EQ(URLBarText::placeholder(request), kindCase.placeholder);
        EXPECT_EQ(URLBarText::addressLabel(request), kindCase.label);
    }
    EXPECT_EQ(URLBarText::sendAction(false).title, "Send");
    EXPECT_EQ(URLBarText::sendAction(true).title, "Cancel");
    EXPECT_EQ(URLBarText::connectAction(false).title, "Connect");
    EXPECT_EQ(URLBarText::connectAction(true).title, "Disconnect");
}

// A scheme typed or pasted after the one a new WebSocket starts with is the one kept.
TEST(URLBar, aDoubledSchemeKeepsTheOneTheUserGave)
{
    const APIRequest socket("ws.yml", "WS", RequestKind::websocket, "GET", "wss://");
    EXPECT_TRUE(URLBarText::selectsWhenFocused(socket));
    const std::pair<std::string, std::string> cases[] = {
        { "wss://ws://127.0.0.1:18103/chat", "ws://127.0.0.1:18103/chat" },
        { "wss://WSS://h/x", "WSS://h/x" },
        { "https://http://h", "http://h" },
        { "wss://ws:", "wss://ws:" },
        { "wss://h/?next=ws://other", "wss://h/?next=ws://other" },
        { "{{base}}ws://h", "{{base}}ws://h" },
    };
    for (const auto& [typed, kept] : cases) {
        EXPECT_EQ(URLBarText::withoutDoubledScheme(typed), kept) << typed;
        // withAddress must apply the same rule, so the stored URL matches what the helper returns.
        EXPECT_EQ(withAddress(socket, typed).url, kept) << typed;
    }
    // Once a host follows the scheme there is an address worth keeping, and focusing the field no
    // longer selects it.
    EXPECT_FALSE(URLBarText::selectsWhenFocused(withAddress(socket, "wss://h")));
}

TEST(ParamsEditor, queryRowsRewriteTheQueryAndKeepTheFragment)
{
    APIRequest request = httpRequest("https://api.test/items/:id?a=1&b=2#top");
    // The path row stands first on purpose: the checks below expect it last, which shows that the
    // edits regroup the rows.
    request.params = { Param("id", "7", Param::Kind::path), Param("a", "1"), Param("b", "2") };

    struct Case {
        std::string name;
        std::vector<Param> rows;
        std::string url;
    };
    // In the last case the space stays as typed, but & becomes %26 and # becomes %23, since either
    // would otherwise end the value early. Rows that are turned off or unnamed are missing from
    // the URL only; the size check below still counts them.
    const std::vector<Case> cases {
        { "one turned off", { Param("a", "1"), Param("b", "2", Param::Kind::query, false) },
            "https://api.test/items/:id?a=1#top" },
        { "an empty value is the bare name", { Param("a", ""), Param("b", "2") },
            "https://api.test/items/:id?a&b=2#top" },
        { "an unnamed row stays out", { Param("", "x"), Param("b", "2") }, "https://api.test/items/:id?b=2#top" },
        { "no named row left", { Param("", "x") }, "https://api.test/items/:id#top" },
        { "typed as is but what would cut the query", { Param("q", "a b&c#d") },
            "https://api.test/items/:id?q=a b%26c%23d#top" },
    };
    for (const Case& rowsCase : cases) {
        // Each case starts from the same unedited request, so no case depends on the one before.
        // The extra row in the expected size is the path row, which the caller does not pass in.
        const APIRequest edited = withQueryRows(request, rowsCase.rows);
        EXPECT_EQ(edited.url, rowsCase.url) << rowsCase.name;
        // Query rows first, then the path rows, each group in its order.
        ASSERT_EQ(edited.params.size(), rowsCase.rows.size() + 1) << rowsCase.name;
        EXPECT_EQ(edited.params.back().kind, Param::Kind::path);
        EXPECT_EQ(edited.params.back().value, "7");
    }

    // Only the path row is passed, yet a and b survive and move ahead of it.
    const APIRequest pathEdited = withPathRows(request, { Param("id", "8", Param::Kind::path) });
    EXPECT_EQ(pathEdited.url, request.url);
    EXPECT_EQ(pairs(pathEdited.params), (Pairs { { "a", "1" }, { "b", "2" }, { "id", "8" } }));
}

TEST(ParamsEditor, aNewRowIsAnEmptyEnabledQueryRow)
{
    const Param row = newQueryRow();
    EXPECT_EQ(row.kind, Param::Kind::query);
    EXPECT_TRUE(row.enabled);
    EXPECT_TRUE(row.name.empty() && row.value.empty());
    EXPECT_FALSE(row.description);
    // Each call must give a fresh id, or two new rows could not be told apart by it.
    EXPECT_NE(newQueryRow().id, row.id);
}

} // namespace
} // namespace vellumbry::app
