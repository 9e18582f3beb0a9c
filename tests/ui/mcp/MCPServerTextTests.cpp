/*
 * Checks the wording that the MCP server views show: button titles, captions, transport notes,
 * revision choices and summary rows. The functions are called directly with values built on the
 * spot, so no window, session or running server takes part. The first two tests walk a table of
 * cases and leave a trace naming the row at hand. The last one also holds a caption against the
 * environment that MCPCommand builds, so the promise and the behavior can't drift apart unnoticed.
 */
#include "mcp/MCPServerText.h"

#include "mcp/MCPCommand.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using Status = MCPSession::Status;

} // namespace

// Status and transport decide the face together: idle and closed offer Connect, connecting and
// connected offer Disconnect. The help speaks of a command or program for stdio, while http and
// sse share the wording about a server.
TEST(MCPServerText, ConnectButtonTitlesAndHelpFollowTheStateAndTheTransport)
{
    struct Case {
        Status status;
        MCPTransport transport;
        MCPConnectButtonFace face;
    };
    const MCPConnectButtonFace connectLocal { "Connect", "Run the command and connect (you confirm it first)", false };
    const MCPConnectButtonFace connectHTTP { "Connect", "Connect and list the server\u2019s tools (Ctrl+Return)",
        false };
    const MCPConnectButtonFace stopLocal { "Disconnect", "Disconnect and stop the program", true };
    const MCPConnectButtonFace stopHTTP { "Disconnect", "Disconnect from the server", true };
    const Case cases[] = {
        { Status::idle, MCPTransport::stdio, connectLocal },
        { Status::closed, MCPTransport::stdio, connectLocal },
        { Status::idle, MCPTransport::http, connectHTTP },
        { Status::closed, MCPTransport::sse, connectHTTP },
        { Status::connecting, MCPTransport::stdio, stopLocal },
        { Status::connected, MCPTransport::stdio, stopLocal },
        { Status::connecting, MCPTransport::http, stopHTTP },
        { Status::connected, MCPTransport::sse, stopHTTP },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.transport)) + " " + std::to_string(static_cast<int>(c.status)));
        EXPECT_EQ(MCPConnectButtonFace::make(c.status, c.transport), c.face);
    }
}

TEST(MCPServerText, ArgumentsAreOneALineThereAndBack)
{
    struct Case {
        std::string text;
        std::vector<std::string> arguments;
    };
    // A line break ends an argument, and a last line without one counts too. So "a\n\n" gives "a"
    // and an empty argument, "\n" gives one empty argument, and "" gives none. Spaces, quotes and
    // {{var}} come through untouched.
    const Case cases[] = {
        { "", {} },
        { "a", { "a" } },
        { "a\n\nb", { "a", "", "b" } },
        { "a\n\n", { "a", "" } },
        { "-y\nserver\n", { "-y", "server" } },
        { "  spaced  \n\"quoted\"\n{{var}}", { "  spaced  ", "\"quoted\"", "{{var}}" } },
        { "\n", { "" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MCPServerText::arguments(c.text), c.arguments);
    }
    // An empty last argument shows as a final line break, and that line break is what it drops.
    EXPECT_EQ(MCPServerText::argumentsText({ "-y", "server", "" }), "-y\nserver\n");
    EXPECT_EQ(MCPServerText::arguments("-y\nserver\n"), (std::vector<std::string> { "-y", "server" }));
    // These lists don't end in an empty argument, so they survive the round trip: { "a", "", "b" }
    // becomes "a\n\nb" and splits back into three.
    for (const std::vector<std::string>& arguments :
        { std::vector<std::string> { "a", "", "b" }, std::vector<std::string> { "one" }, std::vector<std::string> {} })
        EXPECT_EQ(MCPServerText::arguments(MCPServerText::argumentsText(arguments)), arguments);
}

TEST(MCPServerText, RevisionPickerOffersAutomaticThenTheKnownRevisionsAndLeavesAnUnknownOneAlone)
{
    const std::vector<MCPRevisionItem> items = MCPServerText::revisionItems();
    // Entries up to index 5 are read below, so a shorter list has to stop the test here.
    ASSERT_EQ(items.size(), 6U);
    EXPECT_EQ(items[0], (MCPRevisionItem { "Automatic", "" }));
    EXPECT_EQ(items[1], (MCPRevisionItem { "2026-07-28", "2026-07-28" }));
    EXPECT_EQ(items[5], (MCPRevisionItem { "2024-11-05", "2024-11-05" }));

    // Automatic is stored as the empty string, which is why "" finds the first entry.
    EXPECT_EQ(MCPServerText::revisionIndex(""), 0U);
    EXPECT_EQ(MCPServerText::revisionIndex("2025-03-26"), 4U);
    // A revision outside the list gets no index, and neither does a date with spaces around it.
    EXPECT_FALSE(MCPServerText::revisionIndex("2099-01-01"));
    EXPECT_FALSE(MCPServerText::revisionIndex(" 2025-06-18 "));

    // rfind from position 0 can match only at the very start, which makes this a prefix check: the
    // caption may go on after the quoted part.
    EXPECT_EQ(MCPServerText::revisionCaption().rfind(
                  "Automatic speaks 2026-07-28 and falls back to the initialize handshake for servers on 2025-11-25 "
                  "or earlier",
                  0),
        0U);
}

TEST(MCPServerText, TransportTexts)
{
    EXPECT_EQ(MCPServerText::transportMenuName(MCPTransport::sse), "MCP, HTTP+SSE (2024)");
    EXPECT_EQ(MCPServerText::transportMenuHelp(MCPTransport::stdio), "How Vellumbry reaches the server: Local Command");
    EXPECT_EQ(MCPServerText::transportNote(MCPTransport::http),
        "Each message is a POST to the URL above. Headers and Auth go on every request.");
}

TEST(MCPServerText, SummaryNamesTheServerItsRevisionAndWhatItOffers)
{
    MCPServerInfo info;
    info.protocolVersion = "2025-06-18";
    info.name = "files";
    info.version = "1.2.0";
    // The empty object still counts as a declared capability, so tools is listed. Only top-level
    // names show; subscribe does not.
    info.capabilities = Tree::parseJSON(R"({"tools": {}, "resources": {"subscribe": true}})");
    EXPECT_EQ(MCPServerText::summaryRows(info),
        (std::vector<MCPSummaryRow> {
            { "Name", "files 1.2.0" },
            { "Revision", "2025-06-18 (initialize handshake)" },
            { "Offers", "tools, resources" },
        }));

    // Without a name and version the Name row stays, with an empty value. Instructions gets its
    // row only when there is text for it.
    MCPServerInfo bare;
    bare.protocolVersion = "2026-07-28";
    bare.instructions = "Call echo first.";
    EXPECT_EQ(MCPServerText::summaryRows(bare),
        (std::vector<MCPSummaryRow> {
            { "Name", "" },
            { "Revision", "2026-07-28" },
            { "Offers", "nothing declared" },
            { "Instructions", "Call echo first." },
        }));

    // A version without a name stands alone, with no space before it.
    bare.version = "2";
    bare.instructions = "";
    bare.capabilities = Tree::array({});
    const auto rows = MCPServerText::summaryRows(bare);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].value, "2");
    EXPECT_EQ(rows[2].value, "nothing declared");
}

// The caption promises what the program gets: every name of the child's environment that no row
// set is named in it.
TEST(MCPServerText, TheEnvironmentCaptionNamesEverythingTheProgramGets)
{
    EXPECT_EQ(MCPServerText::environmentCaption(),
        "The program gets only these and PATH, HOME, TMPDIR, LANG, USER and LOGNAME. Values named like a secret "
        "(API_KEY, GITHUB_TOKEN\u2026) go to your keyring, as headers do.");
    MCPCommand::Host host;
    // SHELL, DISPLAY and XDG_RUNTIME_DIR are set on the host but not named in the caption, so the
    // loop below fails if one of them reaches the program.
    for (const char* name : { "HOME", "TMPDIR", "LANG", "USER", "LOGNAME", "SHELL", "DISPLAY", "XDG_RUNTIME_DIR" })
        host.environment[name] = "x";
    const std::string caption = MCPServerText::environmentCaption();
    for (const auto& [name, value] : MCPCommand::environment({}, host))
        EXPECT_NE(caption.find(name), std::string::npos) << name;
}

} // namespace vellumbry::app
