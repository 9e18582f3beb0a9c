#include "support/AppProcess.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"
#include "support/TestHTTPServer.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <set>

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

// A system tray on the test's display: trayer, docked at the top right. Stopped when the value goes.
struct TrayHost {
    static constexpr int width = 120;
    QProcess trayer;
    std::string window;

    TrayHost()
    {
        trayer.start(QStringLiteral("trayer"),
            { "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", QString::number(width),
                "--height", "28", "--SetDockType", "false", "--transparent", "false" });
        waitFor(
            [&] {
                const auto found = XWindows::search({ "--onlyvisible", "--class", "trayer" });
                if (!found.empty())
                    window = found.front();
                return !window.empty();
            },
            patience);
    }
    ~TrayHost()
    {
        trayer.terminate();
        trayer.waitForFinished(5000);
    }
};

// The app's main window. With a tray the icon's window bears the app's name too, so the main
// window is told apart by its size.
std::string mainWindow(const AppProcess& app)
{
    std::string found;
    waitFor(
        [&] {
            for (const std::string& window :
                XWindows::search({ "--pid", QString::number(app.pid()), "--name", "^Vellumbry$" })) {
                const QString geometry
                    = XdoTool::run({ "getwindowgeometry", "--shell", QString::fromStdString(window) });
                if (geometry.section(QStringLiteral("WIDTH="), 1).section(QLatin1Char('\n'), 0, 0).toInt() > 400)
                    found = window;
            }
            return !found.empty();
        },
        patience);
    return found;
}

int colours(const QImage& picture)
{
    std::set<QRgb> seen;
    for (int y = 0; y < picture.height(); y += 3) {
        for (int x = 0; x < picture.width(); x += 3)
            seen.insert(picture.pixel(x, y));
    }
    return static_cast<int>(seen.size());
}

} // namespace

TEST(TrayScenario, theTrayKeepsTheAppRunningAndTheHotKeySendsTheNewestRequestAgain)
{
    ASSERT_TRUE(XdoTool::available());
    TrayHost tray;
    ASSERT_FALSE(tray.window.empty()) << "trayer did not start: run scripts/setup.sh";
    RecordingServer server;
    AppProcess app;
    const auto api = app.scratch() / "API";
    makeCollection(api, "Fixture API",
        { { "first.yml", server.server.url("/first") }, { "second.yml", server.server.url("/second") } });
    app.writeSettings({ { "showInMenuBar", true } }, { api });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    const std::string window = mainWindow(app);
    ASSERT_FALSE(window.empty());

    // One send from the main window puts the request in the history.
    ASSERT_TRUE(XWindows::focus(window));
    ASSERT_TRUE(XWindows::key(QStringLiteral("ctrl+Return")));
    ASSERT_TRUE(waitFor([&] { return server.received().size() == 1; }, patience)) << app.errorOutput().toStdString();
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("/first") != std::string::npos; }, patience));

    // The hot key, pressed as a person does, sends it again.
    XdoTool::key({ QStringLiteral("ctrl+alt+super+Return") });
    ASSERT_TRUE(waitFor([&] { return server.received().size() == 2; }, patience)) << app.errorOutput().toStdString();

    // The icon's panel, opened with a click on the icon: the tray's only one, at its right end.
    XdoTool::run({ "mousemove", "--window", QString::fromStdString(tray.window), QString::number(TrayHost::width - 11),
        "14", "click", "1" });
    std::vector<std::string> panel;
    ASSERT_TRUE(waitFor(
        [&] {
            panel = XWindows::search({ "--onlyvisible", "--name", "Vellumbry Tray Panel" });
            return !panel.empty();
        },
        patience));
    QImage shown;
    EXPECT_TRUE(waitFor(
        [&] {
            shown = XWindows::grab(panel.front());
            return colours(shown) > 20;
        },
        patience));
    XWindows::save(shown, QStringLiteral("tray-panel"));
    XdoTool::key({ QStringLiteral("Escape") });

    // With the main window closed the app keeps running, and the key still sends.
    ASSERT_TRUE(XWindows::focus(window));
    ASSERT_TRUE(XWindows::key(QStringLiteral("ctrl+w")));
    ASSERT_TRUE(waitFor(
        [&] {
            const auto visible = XWindows::search({ "--onlyvisible", "--name", "Vellumbry" });
            return std::find(visible.begin(), visible.end(), window) == visible.end();
        },
        patience));
    XdoTool::key({ QStringLiteral("ctrl+alt+super+Return") });
    ASSERT_TRUE(waitFor([&] { return server.received().size() == 3; }, patience)) << app.errorOutput().toStdString();
    EXPECT_TRUE(app.running());
    EXPECT_EQ(server.received(), (std::vector<std::string> { "/first", "/first", "/first" }));

    // The panel's last row quits, with success.
    XdoTool::run({ "mousemove", "--window", QString::fromStdString(tray.window), QString::number(TrayHost::width - 11),
        "14", "click", "1" });
    ASSERT_TRUE(waitFor(
        [&] {
            panel = XWindows::search({ "--onlyvisible", "--name", "Vellumbry Tray Panel" });
            return !panel.empty();
        },
        patience));
    const QString geometry = XdoTool::run({ "getwindowgeometry", "--shell", QString::fromStdString(panel.front()) });
    const int height = geometry.section(QStringLiteral("HEIGHT="), 1).section(QLatin1Char('\n'), 0, 0).toInt();
    ASSERT_GT(height, 100) << geometry.toStdString();
    XdoTool::run({ "mousemove", "--window", QString::fromStdString(panel.front()), "80", QString::number(height - 22),
        "click", "1" });
    EXPECT_TRUE(waitFor([&] { return !app.running(); }, patience));
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_NE(app.historyText().find("/first"), std::string::npos);
}

TEST(TrayScenario, withTheTrayOffClosingTheWindowEndsTheApp)
{
    TrayHost tray;
    ASSERT_FALSE(tray.window.empty());
    AppProcess app;
    const auto api = app.scratch() / "API";
    makeCollection(api, "Fixture API", { { "first.yml", "http://127.0.0.1:9/first" } });
    app.writeSettings({ { "showInMenuBar", false } }, { api });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::focus(mainWindow(app)));
    ASSERT_TRUE(XWindows::key(QStringLiteral("ctrl+w")));
    EXPECT_TRUE(waitFor([&] { return !app.running(); }, patience));
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace vellumbry::app::testing
