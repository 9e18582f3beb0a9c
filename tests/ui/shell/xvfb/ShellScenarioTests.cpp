#include "support/AppProcess.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"

#include "app/AppFakes.h"
#include "support/TestHTTPServer.h"

#include <QColor>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::TestHTTPServer;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

// A server on 127.0.0.1 that notes the path of every request it answers.
struct RecordingServer {
    std::mutex mutex; // guards paths, filled on the server's connection threads
    std::vector<std::string> paths;
    TestHTTPServer server { [this](TestHTTPServer::Exchange& exchange) {
        {
            const std::lock_guard lock(mutex);
            paths.push_back(exchange.request.target);
        }
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"ok":true})");
    } };

    std::vector<std::string> received()
    {
        const std::lock_guard lock(mutex);
        return paths;
    }
};

// The picture is of a real window: more than a few colours, not one flat fill.
int colours(const QImage& picture)
{
    std::set<QRgb> seen;
    for (int y = 0; y < picture.height(); y += 7) {
        for (int x = 0; x < picture.width(); x += 7)
            seen.insert(picture.pixel(x, y));
    }
    return static_cast<int>(seen.size());
}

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
    ASSERT_TRUE(XWindows::focus(app.window()));
    // Mapped comes before drawn.
    QImage shown;
    EXPECT_TRUE(waitFor(
        [&] {
            shown = XWindows::grab(app.window());
            return colours(shown) > 8;
        },
        patience));
    EXPECT_EQ(shown.size(), QSize(1320, 820));

    // Ctrl+Return sends the request start-up selected: the collection's first, exactly once.
    ASSERT_TRUE(XWindows::key(QStringLiteral("ctrl+Return")));
    ASSERT_TRUE(waitFor([&] { return !server.received().empty(); }, patience)) << app.errorOutput().toStdString();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(server.received(), std::vector<std::string> { "/first" });
    EXPECT_TRUE(waitFor([&] { return app.historyText().find("/first") != std::string::npos; }, patience));
    XWindows::save(XWindows::grab(app.window()), QStringLiteral("shell-main-window"));

    // A second start hands its link to the first and ends; the first asks before it opens the
    // folder another program named.
    const std::string link
        = "vellumbry://open?path=" + QUrl::toPercentEncoding(QString::fromStdString(other.string())).toStdString();
    EXPECT_EQ(app.runAnother({ QString::fromStdString(link) }), 0);
    std::vector<std::string> panel;
    ASSERT_TRUE(waitFor(
        [&] {
            panel = XWindows::search({ "--name", "Another app asked Vellumbry to open" });
            return !panel.empty();
        },
        patience));
    QImage asked;
    EXPECT_TRUE(waitFor(
        [&] {
            asked = XWindows::grab(panel.front());
            return colours(asked) > 20;
        },
        patience));
    XWindows::save(asked, QStringLiteral("shell-link-panel"));
    ASSERT_TRUE(XWindows::focus(panel.front()));
    ASSERT_TRUE(XWindows::key(QStringLiteral("Return")));
    EXPECT_TRUE(
        waitFor([&] { return app.settingsText().find(other.filename().string()) != std::string::npos; }, patience));

    // A send just before SIGTERM: the history is written at quit, not a second later.
    ASSERT_TRUE(XWindows::focus(app.window()));
    ASSERT_TRUE(XWindows::key(QStringLiteral("ctrl+Return")));
    ASSERT_TRUE(waitFor([&] { return server.received().size() == 2; }, patience));
    EXPECT_EQ(app.stop(SIGTERM), 0);
    EXPECT_NE(app.historyText().find("/third"), std::string::npos);
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

TEST(ShellScenario, closingTheLastWindowQuitsUnlessTheTrayKeepsTheAppRunning)
{
    for (const bool tray : { false, true }) {
        AppProcess app;
        const auto api = app.scratch() / "API";
        makeCollection(api, "Fixture API", { { "first.yml", "http://127.0.0.1:9/first" } });
        app.writeSettings({ { "showInMenuBar", tray } }, { api });
        ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
        ASSERT_TRUE(XWindows::focus(app.window()));
        ASSERT_TRUE(XWindows::key(QStringLiteral("ctrl+w")));
        if (!tray) {
            EXPECT_TRUE(waitFor([&] { return !app.running(); }, patience));
            EXPECT_EQ(app.exitCode(), 0);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(app.running());
        EXPECT_EQ(app.stop(SIGTERM), 0);
    }
}

} // namespace vellumbry::app::testing
