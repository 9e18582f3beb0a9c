// The real app under Xvfb: File ▸ Export MCP Bundle (.mcpb)…, the folder typed into the real
// folder panel, Export from the keyboard, the bundle named in the real save panel; the bundle it
// writes is read back with unzip and the mcpb tool.

#include "support/AppProcess.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 30s;

// The export window's fixed size; its Export… button sits at the bottom right, 16 points in.
struct MCPBExportWindowSize {
    static constexpr int width = 760;
    static constexpr int height = 640;
};

const std::filesystem::path mcpbTool = std::filesystem::path(VELLUMBRY_PEERS) / "mcpb/node_modules/.bin/mcpb";

void put(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

int exitCodeOf(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Keys one after another, with a moment for the app to take each.
void keys(const QStringList& sequence)
{
    for (const QString& key : sequence) {
        XdoTool::key({ key });
        settle(80ms);
    }
}

// A small Node.js server's folder in the app's scratch space: its package.json, and its entry file
// unless told otherwise.
std::filesystem::path weatherServer(const AppProcess& app, bool withEntry = true)
{
    const auto server = app.scratch() / "weather";
    put(server / "package.json", R"({"name": "weather", "version": "1.2.0", "description": "Forecasts",
        "author": "Ann Lee", "main": "server/index.js"})");
    if (withEntry)
        put(server / "server/index.js", "console.log('weather');\n");
    return server;
}

std::string frontWindow(const QString& name)
{
    std::vector<std::string> found;
    waitFor(
        [&] {
            found = XWindows::search({ "--onlyvisible", "--name", name });
            return !found.empty();
        },
        patience);
    return found.empty() ? std::string() : found.back();
}

// Clicks Export… until the save panel answers, within `limit`: Export is offered once the folder
// is read and passes the checks. A click on the window while the panel is up is refused, for the
// panel is modal. (Clicked, not Return: what has the keyboard focus once the forms are filled is
// none of the tests' business.) The save panel, or empty; `sheet` is the export window as it
// stands then.
std::string clickExportUntilTheSavePanelAnswers(std::string& sheet, std::chrono::milliseconds limit)
{
    const QString exportButton = QString::number(MCPBExportWindowSize::width - 16 - 40);
    const QString footer = QString::number(MCPBExportWindowSize::height - 16 - 12);
    std::string save;
    waitFor(
        [&] {
            // The window as it stands now, looked up again each round: the id found first can be
            // gone on a busy machine.
            const auto windows = XWindows::search({ "--onlyvisible", "--name", "^Export MCP Bundle$" });
            if (windows.empty())
                return false;
            sheet = windows.back();
            XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromStdString(sheet),
                exportButton, footer, QStringLiteral("click"), QStringLiteral("1") });
            waitFor([&] { return !XWindows::search({ "--onlyvisible", "--name", "^Save As$" }).empty(); }, 2s);
            const auto found = XWindows::search({ "--onlyvisible", "--name", "^Save As$" });
            save = found.empty() ? std::string() : found.back();
            return !save.empty();
        },
        limit);
    return save;
}

}  // namespace

// File ▸ Export MCP Bundle (.mcpb)… (the ninth item of the File menu), the folder typed into the
// real folder panel: the export window, once it is on screen.
std::string openExportWindow(AppProcess& app, const std::filesystem::path& server)
{
    // On a busy machine the menu may open after the keys meant for it: then it is closed and
    // walked again.
    const auto panelShown = [] { return XWindows::search({ "--onlyvisible", "--name", "^Choose a Folder$" }); };
    const bool opened = waitFor(
        [&] {
            keys({ QStringLiteral("Escape"), QStringLiteral("Escape") });
            XWindows::focus(app.window());
            keys({ QStringLiteral("alt+f") });
            for (int step = 0; step < 8; ++step)
                keys({ QStringLiteral("Down") });
            keys({ QStringLiteral("Return") });
            return waitFor([&] { return !panelShown().empty(); }, 5s);
        },
        patience);
    if (!opened)
        return {};
    const std::string panel = panelShown().back();
    // Keys typed before the panel has drawn its name field are lost on a busy machine.
    if (!XWindows::still(panel, patience))
        return {};
    XWindows::focus(panel);
    keys({ QStringLiteral("ctrl+a") });
    XWindows::typeInto(panel, QString::fromStdString(server.string()), patience);
    XWindows::returnUntilClosed(panel, [&] { return !panelShown().empty(); }, patience);
    return frontWindow(QStringLiteral("Export MCP Bundle"));
}

// Names the bundle in the save panel, once it holds still, and confirms it.
void nameTheBundle(const std::string& save, const std::filesystem::path& bundle)
{
    ASSERT_TRUE(XWindows::still(save, patience));
    XWindows::focus(save);
    keys({ QStringLiteral("ctrl+a") });
    XWindows::typeInto(save, QString::fromStdString(bundle.string()), patience);
    keys({ QStringLiteral("Return") });
}

// The app started, its main window drawn, and the export window opened for the folder.
std::string startWithTheExportWindow(AppProcess& app, const std::filesystem::path& server)
{
    app.writeSettings({});
    if (!app.start() || !XWindows::drawn(app.window(), patience))
        return {};
    return openExportWindow(app, server);
}

TEST(BundleExportXvfb, exportsAFolderFromTheFileMenuIntoABundleTheMcpbToolValidates)
{
    AppProcess app;
    const auto server = weatherServer(app);
    const auto bundle = app.scratch() / "out" / "weather.mcpb";
    std::filesystem::create_directories(bundle.parent_path());
    app.writeSettings({});
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    settle(500ms);

    const std::string sheet = openExportWindow(app, server);
    ASSERT_FALSE(sheet.empty()) << app.errorOutput().toStdString();
    settle(1s);
    XWindows::screenshot(sheet, QStringLiteral("bundle-export-window"));
    XWindows::focus(sheet);
    keys({ QStringLiteral("Return") });

    const std::string save = frontWindow(QStringLiteral("^Save As$"));
    ASSERT_FALSE(save.empty());
    nameTheBundle(save, bundle);

    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(bundle); }, patience));
    settle(1s);
    XWindows::screenshot(sheet, QStringLiteral("bundle-exported"));
    QString output;
    EXPECT_EQ(exitCodeOf(QStringLiteral("unzip"), { QStringLiteral("-t"), QString::fromStdString(bundle.string()) }, &output), 0)
        << output.toStdString();
    if (::access(mcpbTool.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the mcpb peer is not installed (scripts/setup.sh installs it)";
    const auto unpacked = app.scratch() / "unpacked";
    ASSERT_EQ(exitCodeOf(QString::fromStdString(mcpbTool.string()),
                  { QStringLiteral("unpack"), QString::fromStdString(bundle.string()),
                      QString::fromStdString(unpacked.string()) },
                  &output),
        0)
        << output.toStdString();
    EXPECT_EQ(exitCodeOf(QString::fromStdString(mcpbTool.string()),
                  { QStringLiteral("validate"), QString::fromStdString((unpacked / "manifest.json").string()) }, &output),
        0)
        << output.toStdString();
}

// Escape while a large folder is being packed stops the pack: the bundle that stood at the
// destination keeps its bytes, nothing half-written stays beside it, and the window stays open.
TEST(BundleExportXvfb, escapeDuringAnExportStopsItAndKeepsTheEarlierBundle)
{
    AppProcess app;
    const auto server = weatherServer(app);
    for (int index = 0; index < 20000; ++index)
        put(server / "node_modules" / ("p" + std::to_string(index / 500)) / ("f" + std::to_string(index) + ".js"),
            "module.exports = " + std::to_string(index) + ";\n");
    const auto out = app.scratch() / "out";
    const auto bundle = out / "weather.mcpb";
    const std::string earlier = "the bundle exported yesterday";
    put(bundle, earlier);
    const auto partials = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            count += entry.path().extension() == ".partial" ? 1 : 0;
        return count;
    };
    std::string sheet = startWithTheExportWindow(app, server);
    ASSERT_FALSE(sheet.empty()) << app.errorOutput().toStdString();
    const std::string save = clickExportUntilTheSavePanelAnswers(sheet, patience);
    const bool offered = !save.empty();
    if (!offered)
        XWindows::screenshot(sheet, QStringLiteral("bundle-export-not-offered"));
    ASSERT_TRUE(offered) << "running: " << app.running() << "\n" << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::still(save, patience));
    XWindows::focus(save);
    keys({ QStringLiteral("ctrl+a") });
    XWindows::typeInto(save, QString::fromStdString(bundle.string()), patience);
    XdoTool::key({ QStringLiteral("Return") });
    // The panel asks before it lets the earlier bundle be replaced: Yes.
    std::vector<std::string> asked;
    ASSERT_TRUE(waitFor(
        [&] {
            asked = XWindows::search({ "--onlyvisible", "--name", "^Save As$" });
            return asked.size() >= 2;
        },
        patience));
    XWindows::focus(asked.back());
    XdoTool::key({ QStringLiteral("alt+y") });
    // The pack is under way once its temporary file stands beside the destination.
    ASSERT_TRUE(waitFor([&] { return partials() > 0; }, patience));
    XWindows::focus(sheet);
    XdoTool::key({ QStringLiteral("Escape") });
    ASSERT_TRUE(waitFor([&] { return partials() == 0; }, patience));

    std::ifstream in(bundle, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
    EXPECT_FALSE(XWindows::search({ "--onlyvisible", "--name", "Export MCP Bundle" }).empty())
        << "Escape during an export stops it; the window stays";
    XWindows::still(sheet, patience);
    XWindows::screenshot(sheet, QStringLiteral("bundle-export-cancelled"));
}

// The folder mended in a terminal while the window stays open (the entry file written): the
// checks follow, Export is offered, and the bundle holds the new file.
TEST(BundleExportXvfb, aFolderMendedWhileTheWindowIsOpenCanBeExported)
{
    AppProcess app;
    // The entry file comes later.
    const auto server = weatherServer(app, false);
    const auto bundle = app.scratch() / "out" / "weather.mcpb";
    std::filesystem::create_directories(bundle.parent_path());
    std::string sheet = startWithTheExportWindow(app, server);
    ASSERT_FALSE(sheet.empty()) << app.errorOutput().toStdString();
    // The entry file is missing, which the status counts.
    ASSERT_TRUE(XWindows::still(sheet, patience));
    XWindows::screenshot(sheet, QStringLiteral("bundle-export-entry-missing"));

    put(server / "server/index.js", "console.log('weather');\n");
    const std::string save = clickExportUntilTheSavePanelAnswers(sheet, patience);
    ASSERT_FALSE(save.empty()) << "the checks did not follow the folder";
    nameTheBundle(save, bundle);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(bundle); }, patience));
    QString listing;
    EXPECT_EQ(exitCodeOf(
                  QStringLiteral("unzip"), { QStringLiteral("-l"), QString::fromStdString(bundle.string()) }, &listing),
        0);
    EXPECT_TRUE(listing.contains(QStringLiteral("server/index.js"))) << listing.toStdString();
    XWindows::still(sheet, patience);
    XWindows::screenshot(sheet, QStringLiteral("bundle-export-mended"));
}

// An icon.png that is a pipe: the folder is read all the same, and the app still quits.
TEST(BundleExportXvfb, anIconThatIsAPipeNeitherStallsTheWindowNorTheQuit)
{
    AppProcess app;
    const auto server = weatherServer(app);
    ASSERT_EQ(::mkfifo((server / "icon.png").c_str(), 0644), 0);
    std::string sheet = startWithTheExportWindow(app, server);
    ASSERT_FALSE(sheet.empty()) << app.errorOutput().toStdString();
    // Read: Export is offered.
    const std::string save = clickExportUntilTheSavePanelAnswers(sheet, patience);
    ASSERT_FALSE(save.empty()) << "the folder read stalled on the pipe";
    XWindows::focus(save);
    keys({ QStringLiteral("Escape") });
    EXPECT_EQ(app.stop(SIGTERM), 0) << "the app did not quit";
}

}  // namespace vellumbry::app::testing
