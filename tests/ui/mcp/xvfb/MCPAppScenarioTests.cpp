#include "support/AppProcess.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"
#include "app/MCPPeers.h"
#include "storage/CollectionFiles.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;
const QString sheetTitle = QStringLiteral("Run this program?");

std::vector<std::string> sheets()
{
    return XWindows::search({ QStringLiteral("--onlyvisible"), QStringLiteral("--name"), sheetTitle });
}

// A collection whose only request runs the everything server of the MCP peers over standard
// input and output; `marker` among its arguments tells its process apart.
std::filesystem::path mcpFixture(
    const std::filesystem::path& folder, const std::string& node, const std::string& marker)
{
    std::filesystem::create_directories(folder);
    CollectionFiles::saveCollectionFile(APICollection("MCP Fixture"), folder);
    APIRequest request("everything.yml", "everything", RequestKind::mcp, "", "");
    request.seq = 1;
    request.mcp.transport = MCPTransport::stdio;
    request.mcp.command = node;
    request.mcp.args = {
        (mcpPeers() / "node_modules" / "@modelcontextprotocol" / "server-everything" / "dist" / "index.js").string(),
        "stdio", marker
    };
    request.mcp.env = { KeyValue("API_TOKEN", "t0ken-on-screen?") };
    request.mcp.tool = "echo";
    request.mcp.arguments = "{\"message\": \"hello from the keyboard\"}";
    CollectionFiles::saveRequest(request, folder);
    return folder;
}

} // namespace

TEST(MCPAppScenario, ALocalServerRunsOnlyAfterTheSheetAndEndsWithItsCollection)
{
    const auto node = mcpPeerNode();
    ASSERT_TRUE(node) << "Node.js or the MCP peers are missing: run scripts/setup.sh";
    const std::string marker = "vellumbry-xvfb-" + UUID::random().text();
    AppProcess app;
    const auto api = mcpFixture(app.scratch() / "MCP", *node, marker);
    app.writeSettings({}, { api });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    XWindows::focus(app.window());

    // Ctrl+Return on the MCP request asks first; Escape declines and nothing runs.
    XdoTool::key({ QStringLiteral("ctrl+Return") });
    std::vector<std::string> sheet;
    ASSERT_TRUE(waitFor([&] { return !(sheet = sheets()).empty(); }, patience)) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(sheet.front(), patience));
    XWindows::screenshot(sheet.front(), QStringLiteral("mcp-launch-confirmation"));
    XWindows::focus(sheet.front());
    XdoTool::key({ QStringLiteral("Escape") });
    EXPECT_TRUE(waitFor([&] { return sheets().empty(); }, patience));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(processRuns(marker));

    // Asked again, Return runs it.
    XWindows::focus(app.window());
    XdoTool::key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return !(sheet = sheets()).empty(); }, patience));
    XWindows::focus(sheet.front());
    XdoTool::key({ QStringLiteral("Return") });
    EXPECT_TRUE(waitFor([&] { return sheets().empty(); }, patience));
    EXPECT_TRUE(waitFor([&] { return processRuns(marker); }, patience)) << app.errorOutput().toStdString();
    XWindows::screenshot(app.window(), QStringLiteral("mcp-connected-window"));

    // File ▸ Close Collection (the second item from the end) ends the server: no process left.
    XWindows::focus(app.window());
    XdoTool::key({ QStringLiteral("alt+f") });
    std::this_thread::sleep_for(300ms);
    XdoTool::key({ QStringLiteral("Up") });
    XdoTool::key({ QStringLiteral("Up") });
    XdoTool::key({ QStringLiteral("Return") });
    EXPECT_TRUE(waitFor([&] { return !processRuns(marker); }, patience));
    EXPECT_TRUE(app.running());
}

} // namespace vellumbry::app::testing
