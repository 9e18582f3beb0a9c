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
            panel = app.windowsNamed(QStringLiteral("Another app asked Vellumbry to open"));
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
