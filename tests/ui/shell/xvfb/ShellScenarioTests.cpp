#include "support/AppProcess.h"
#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"
#include "support/TestHTTPServer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <mutex>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::TestHTTPServer;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

// A server on 127.0.0.1 that notes the path of every request it answered, once the answer is
// on its way.
struct RecordingServer {
    std::mutex mutex; // guards paths, filled on the server's connection threads
    std::vector<std::string> paths;
    TestHTTPServer server { [this](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"ok":true})");
        const std::lock_guard lock(mutex);
        paths.push_back(exchange.request.target);
    } };

    std::vector<std::string> received()
    {
        const std::lock_guard lock(mutex);
        return paths;
    }
};

} // namespace

TEST(ShellScenario, startsOnTheFirstRequestSendsItFromTheKeyboardAndQuitsCleanly)
{
    RecordingServer server;
    AppProcess app;
    const auto api = app.scratch() / "API";
    makeCollection(api, "Fixture API",
        { { "first.yml", server.server.url("/first") }, { "second.yml", server.server.url("/second") } });
    const auto other = app.scratch() / "Other";
    makeCollection(other, "Other API", { { "third.yml", server.server.url("/third") } });
    app.writeSettings({}, { api });

    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    const auto shown = XWindows::drawn(app.window(), patience);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), QSize(1320, 820));

    // Ctrl+Return sends the request start-up selected: the collection's first, exactly once (the
    // history holds the send once its answer came, well after any second send would have gone).
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("/first") != std::string::npos; }, patience))
        << app.errorOutput().toStdString();
    EXPECT_EQ(server.received(), std::vector<std::string> { "/first" });
    XWindows::screenshot(app.window(), QStringLiteral("shell-main-window"));

    // A second start hands its link to the first and ends; the first asks before it opens the
    // folder another program named.
    const std::string link
        = "vellumbry://open?path=" + QUrl::toPercentEncoding(QString::fromStdString(other.string())).toStdString();
    EXPECT_EQ(app.runAnother({ QString::fromStdString(link) }), 0);
    std::vector<std::string> panel;
    ASSERT_TRUE(waitFor(
        [&] {
            panel = app.windowsNamed(QStringLiteral("^Choose a Folder$"));
            return !panel.empty();
        },
        patience));
    ASSERT_TRUE(XWindows::drawn(panel.front(), patience));
    XWindows::screenshot(panel.front(), QStringLiteral("shell-link-panel"));
    XWindows::focus(panel.front());
    XdoTool::key({ QStringLiteral("Return") });
    EXPECT_TRUE(
        waitFor([&] { return app.settingsText().find(other.filename().string()) != std::string::npos; }, patience));

    // A send just before SIGTERM: the history is written at quit, not a second later. The copy
    // command after the answer came is a round through the app's event loop, which takes the
    // answer first.
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return server.received().size() == 2; }, patience));
    QGuiApplication::clipboard()->clear();
    app.key({ QStringLiteral("ctrl+shift+c") });
    ASSERT_TRUE(waitFor([] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("/third")); }, patience));
    EXPECT_EQ(app.stop(SIGTERM), 0);
    EXPECT_NE(app.historyText().find("/third"), std::string::npos);
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

TEST(ShellScenario, closingTheLastWindowQuitsWhenNoTrayCanKeepTheAppRunning)
{
    // This display has no tray host: with the setting on or off, nothing would be left to reach
    // the app by, so closing its window ends it (the tray's own tests run one with a host).
    for (const bool tray : { false, true }) {
        AppProcess app;
        const auto api = app.scratch() / "API";
        makeCollection(api, "Fixture API", { { "first.yml", "http://127.0.0.1:9/first" } });
        app.writeSettings({ { "showInMenuBar", tray } }, { api });
        ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
        ASSERT_TRUE(XWindows::drawn(app.window(), patience));
        app.key({ QStringLiteral("ctrl+w") });
        EXPECT_TRUE(waitFor([&] { return !app.running(); }, patience)) << tray;
        EXPECT_EQ(app.exitCode(), 0) << tray;
    }
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

TEST(ShellScenario, copiesTheRequestAsCurlWithANoticeAndShowsTheAcknowledgementsFromTheHelpMenu)
{
    AppProcess app;
    const auto api = app.scratch() / "API";
    makeCollection(api, "Fixture API", { { "first.yml", "http://127.0.0.1:9/first" } });
    app.writeSettings({}, { api });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(app.window(), patience));

    // The command goes to the clipboard of the display; the notice says so over the bottom edge.
    app.key({ QStringLiteral("ctrl+shift+c") });
    EXPECT_TRUE(waitFor(
        [] {
            const QString copied = QGuiApplication::clipboard()->text();
            return copied.startsWith(QStringLiteral("curl")) && copied.contains(QStringLiteral("127.0.0.1:9/first"));
        },
        patience))
        << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(XWindows::still(app.window(), patience));
    XWindows::screenshot(app.window(), QStringLiteral("shell-notice"));

    // The Request menu as it drops down, with its Linux shortcuts: a window of its own.
    const auto popups = [&] {
        std::vector<std::string> found = app.windows();
        std::erase(found, app.window());
        return found;
    };
    app.key({ QStringLiteral("alt+r") });
    std::vector<std::string> menu;
    ASSERT_TRUE(waitFor(
        [&] {
            menu = popups();
            return !menu.empty();
        },
        patience));
    ASSERT_TRUE(XWindows::drawn(menu.front(), patience));
    screenshotOfScreen(QStringLiteral("shell-request-menu"));
    XdoTool::key({ QStringLiteral("Escape") });
    EXPECT_TRUE(waitFor([&] { return popups().empty(); }, patience));

    // Help, then up from the bottom past the two app-list items: Acknowledgements. Return closes
    // the sheet again (Done is its default button).
    app.key({ QStringLiteral("alt+h") });
    XdoTool::key({ QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return") });
    std::vector<std::string> sheet;
    ASSERT_TRUE(waitFor(
        [&] {
            sheet = app.windowsNamed(QStringLiteral("^Acknowledgements"));
            return !sheet.empty();
        },
        patience));
    const auto shown = XWindows::drawn(sheet.front(), patience);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), QSize(600, 620));
    XWindows::screenshot(sheet.front(), QStringLiteral("shell-acknowledgements"));
    XWindows::focus(sheet.front());
    XdoTool::key({ QStringLiteral("Return") });
    EXPECT_TRUE(waitFor([&] { return app.windowsNamed(QStringLiteral("^Acknowledgements")).empty(); }, patience));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

TEST(ShellScenario, anEditStillWaitingForItsSaveReachesTheFileOnSigterm)
{
    AppProcess app;
    const auto api = app.scratch() / "API";
    makeCollection(api, "Fixture API", { { "first.yml", "http://127.0.0.1:9/first" } });
    app.writeSettings({}, { api });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(app.window(), patience));
    // The first key only once the request is shown: the collection opens after the first frame.
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("first"), patience)) << "the request was not shown";

    // Keys typed into the URL, then a round through the app's event loop (Copy as cURL of the
    // edited request) so the keys are in, and SIGTERM at once: the save that waits for a pause
    // in the typing happens on the way out.
    app.key({ QStringLiteral("ctrl+l"), QStringLiteral("End") });
    XdoTool::type(QStringLiteral("/pending"));
    QGuiApplication::clipboard()->clear();
    app.key({ QStringLiteral("ctrl+shift+c") });
    ASSERT_TRUE(waitFor(
        [] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("/first/pending")); }, patience));
    EXPECT_EQ(app.stop(SIGTERM), 0);
    std::ifstream in(api / "first.yml");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("http://127.0.0.1:9/first/pending"), std::string::npos) << text;
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

namespace {

// The settings, for what the app wrote there.
bool storedTrue(const AppProcess& app, const char* key)
{
    return app.settingsText().find("\"" + std::string(key) + "\": true") != std::string::npos;
}

// A round through the app's event loop: Copy as cURL of the shown request reaches the display's
// clipboard only after every key pressed before it was taken.
bool roundTrip(const AppProcess& app)
{
    QGuiApplication::clipboard()->clear();
    app.key({ QStringLiteral("ctrl+shift+c") });
    return waitFor([] { return QGuiApplication::clipboard()->text().startsWith(QStringLiteral("curl")); }, patience);
}

// Starts the app on a collection of one request, "first", and waits until it shows it. The
// collection's folder.
std::filesystem::path startOnOneRequest(AppProcess& app)
{
    const auto api = app.scratch() / "API";
    makeCollection(api, "Fixture API", { { "first.yml", "http://127.0.0.1:9/first" } });
    app.writeSettings({}, { api });
    EXPECT_TRUE(app.start()) << app.errorOutput().toStdString();
    EXPECT_TRUE(app.waitForTitle(QStringLiteral("first"), patience));
    EXPECT_TRUE(XWindows::drawn(app.window(), patience));
    return api;
}

// Drops a menu of the main window down with its keys and photographs the screen, then closes it.
void photographMenu(const AppProcess& app, const QString& keys, const QString& name)
{
    app.key({ keys });
    ASSERT_TRUE(waitFor([&] { return app.windows().size() > 1; }, patience));
    screenshotOfScreen(name);
    XdoTool::key({ QStringLiteral("Escape") });
}

} // namespace

TEST(ShellScenario, theLayoutItemOffersOnlyWhatTheWindowHasRoomFor)
{
    AppProcess app;
    startOnOneRequest(app);

    // The narrowest window with the widest sidebar: the request screen has room for the response
    // below only, whatever the preference says.
    const QString window = QString::fromStdString(app.window());
    XdoTool::run({ QStringLiteral("windowsize"), window, QStringLiteral("980"), QStringLiteral("820") });
    ASSERT_TRUE(waitFor([&] { return XWindows::geometry(app.window()).width() == 980; }, patience));
    XdoTool::run(
        { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("272"), QStringLiteral("400"),
            QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("--window"),
            window, QStringLiteral("460"), QStringLiteral("400"), QStringLiteral("mouseup"), QStringLiteral("1") });
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    XWindows::screenshot(app.window(), QStringLiteral("shell-narrow"));
    photographMenu(app, QStringLiteral("alt+v"), QStringLiteral("shell-narrow-view-menu"));

    // Its shortcut changes nothing there.
    app.key({ QStringLiteral("ctrl+alt+j") });
    ASSERT_TRUE(roundTrip(app));
    EXPECT_FALSE(storedTrue(app, "responseBelow")) << app.settingsText();

    // Wide again, it puts the response below and remembers it.
    XdoTool::run({ QStringLiteral("windowsize"), window, QStringLiteral("1320"), QStringLiteral("820") });
    ASSERT_TRUE(waitFor([&] { return XWindows::geometry(app.window()).width() == 1320; }, patience));
    app.key({ QStringLiteral("ctrl+alt+j") });
    EXPECT_TRUE(waitFor([&] { return storedTrue(app, "responseBelow"); }, patience)) << app.settingsText();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(ShellScenario, editCommandsWithTheTreeFocusedCallNothingItLacks)
{
    AppProcess app;
    const auto api = startOnOneRequest(app);

    // The tree's first request under the collection's header, clicked: the tree has the keys.
    XWindows::click(app.window(), QPoint(100, 130));
    app.key({ QStringLiteral("ctrl+z"), QStringLiteral("ctrl+shift+z"), QStringLiteral("ctrl+x"),
        QStringLiteral("ctrl+v"), QStringLiteral("ctrl+a") });
    ASSERT_TRUE(roundTrip(app));
    photographMenu(app, QStringLiteral("alt+e"), QStringLiteral("shell-edit-menu-tree"));
    EXPECT_TRUE(std::filesystem::exists(api / "first.yml"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
    EXPECT_FALSE(app.errorOutput().contains(QStringLiteral("No such method"))) << app.errorOutput().toStdString();
}

TEST(ShellScenario, theSettingsWindowClosesWithItsKeysAndOutlivesTheMainWindow)
{
    AppProcess app;
    startOnOneRequest(app);
    const auto settingsShown = [&] { return !app.windowsNamed(QStringLiteral("^Settings")).empty(); };

    for (const QString& closing : { QStringLiteral("Escape"), QStringLiteral("ctrl+w") }) {
        app.key({ QStringLiteral("ctrl+comma") });
        const std::string settings = app.waitForWindow(QStringLiteral("^Settings"), patience);
        ASSERT_FALSE(settings.empty());
        ASSERT_TRUE(XWindows::drawn(settings, patience));
        XWindows::focus(settings);
        XdoTool::key({ closing });
        EXPECT_TRUE(waitFor([&] { return !settingsShown(); }, patience)) << closing.toStdString();
        EXPECT_TRUE(app.running());
    }

    // Ctrl+W on the main window closes it alone; the settings window keeps the app running until
    // it closes too.
    app.key({ QStringLiteral("ctrl+comma") });
    const std::string settings = app.waitForWindow(QStringLiteral("^Settings"), patience);
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(XWindows::drawn(settings, patience));
    XWindows::screenshot(settings, QStringLiteral("shell-settings-window"));
    app.key({ QStringLiteral("ctrl+w") });
    ASSERT_TRUE(waitFor([&] { return app.windowsNamed(QStringLiteral("^first")).empty(); }, patience));
    EXPECT_TRUE(settingsShown());
    EXPECT_TRUE(app.running());
    XWindows::focus(settings);
    XdoTool::key({ QStringLiteral("ctrl+w") });
    EXPECT_TRUE(waitFor([&] { return !app.running(); }, patience));
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace vellumbry::app::testing
