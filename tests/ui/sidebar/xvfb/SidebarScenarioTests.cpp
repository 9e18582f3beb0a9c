#include "support/AppProcess.h"
#include "support/PictureSearch.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"
#include "support/TestHTTPServer.h"
#include "widgets/TabButton.h"

#include <gtest/gtest.h>

#include <iostream>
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

    std::size_t count()
    {
        const std::lock_guard lock(mutex);
        return paths.size();
    }
};

// The names in a folder, sorted; none when it does not exist.
std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keys reach the app through the X server in the order they were pressed, so a key that acts on
// the state an earlier one left needs no wait between them.
bool press(const char* keys)
{
    XdoTool::key(QString::fromLatin1(keys).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    return true;
}

// What the window shows once the app has drawn the last keys' effect.
void photograph(const AppProcess& app, const QString& name)
{
    settle(500ms);
    XWindows::screenshot(app.window(), name);
}

// Where the rows are in the window as the app lays it out on the test display (its default
// size and font): the tree's first item under the collection's header, and the history's first
// entry under its search field.
constexpr QPoint firstRow { 100, 130 };
constexpr QPoint firstHistoryRow { 100, 136 };

// A click at a point of the app's window, as a person gives it.
bool clickAt(const std::string& window, QPoint at)
{
    const int x = at.x();
    const int y = at.y();
    return QProcess::execute(QStringLiteral("xdotool"),
               { QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromStdString(window),
                   QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1") })
        == 0;
}

// The picture is of a drawn window: more than a few colours, not one flat fill.
bool drawn(const QImage& picture)
{
    std::set<QRgb> seen;
    for (int y = 0; y < picture.height(); y += 7) {
        for (int x = 0; x < picture.width(); x += 7)
            seen.insert(picture.pixel(x, y));
    }
    return seen.size() > 8;
}

// Every window of the app that is on screen now.
std::vector<std::string> shownWindows(const AppProcess& app)
{
    return XWindows::search({ "--onlyvisible", "--pid", QString::number(app.pid()) });
}

// Waits until the main window's title names this page (a request, a folder, a collection) as
// the app shows it: the name first, then its collection's and the app's.
bool showsPage(const AppProcess& app, const QString& name)
{
    QString title;
    const bool shown = waitFor(
        [&] {
            title = XdoTool::run({ QStringLiteral("getwindowname"), QString::fromStdString(app.window()) });
            return title.startsWith(name + QStringLiteral(" \u2014 "));
        },
        patience);
    if (!shown)
        std::cout << "The window's title: " << title.toStdString() << std::endl;
    return shown;
}

// A collection of three requests in one folder, sent to a server that notes them.
struct ThreeRequests {
    RecordingServer server;
    AppProcess app;
    std::filesystem::path api = app.scratch() / "API";

    ThreeRequests()
    {
        makeCollection(api, "Fixture API",
            { { "first.yml", server.server.url("/first") }, { "second.yml", server.server.url("/second") },
                { "third.yml", server.server.url("/third") } });
        app.writeSettings({}, { api });
    }

    // Starts the app on the first request and gives its window the keyboard.
    bool start()
    {
        if (!app.start() || !waitFor([&] { return drawn(XWindows::grab(app.window())); }, patience)
            || !showsPage(app, QStringLiteral("first")))
            return false;
        XWindows::focus(app.window());
        return true;
    }
};

} // namespace

TEST(SidebarScenario, deleteTrashesFromTheFocusedTreeOnlyAndTheHistoryLeadsWithTheLastSend)
{
    RecordingServer server;
    AppProcess app;
    const auto api = app.scratch() / "API";
    makeCollection(api, "Fixture API",
        { { "first.yml", server.server.url("/first") }, { "second.yml", server.server.url("/second") },
            { "third.yml", server.server.url("/third") } });
    app.writeSettings({}, { api });
    const auto trash = app.dataFolder() / "Trash";

    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    // Found by its name comes before mapped and drawn; only a window on screen takes the focus.
    ASSERT_TRUE(waitFor([&] { return drawn(XWindows::grab(app.window())); }, patience));
    XWindows::focus(app.window());

    // A click on the first request, sent; Down to the second, sent.
    ASSERT_TRUE(clickAt(app.window(), firstRow));
    ASSERT_TRUE(press("ctrl+Return"));
    ASSERT_TRUE(waitFor([&] { return server.count() == 1; }, patience)) << app.errorOutput().toStdString();
    ASSERT_TRUE(press("Down"));
    ASSERT_TRUE(press("ctrl+Return"));
    ASSERT_TRUE(waitFor([&] { return server.count() == 2; }, patience));
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("/second") != std::string::npos; }, patience));

    // Delete in the tree: the selected request's file goes to the Trash, and nothing is asked.
    const auto before = shownWindows(app);
    ASSERT_TRUE(press("Delete"));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(trash / "files" / "second.yml"); }, patience));
    EXPECT_TRUE(std::filesystem::is_regular_file(trash / "info" / "second.yml.trashinfo"));
    EXPECT_FALSE(std::filesystem::exists(api / "second.yml"));
    EXPECT_EQ(shownWindows(app), before) << "no question, no other window";
    photograph(app, QStringLiteral("sidebar-tree-after-delete"));

    // With a request chosen in the tree, Ctrl+2 shows the history; the keys typed in its search
    // field and Delete there edit the text and trash nothing.
    ASSERT_TRUE(clickAt(app.window(), firstRow));
    ASSERT_TRUE(press("ctrl+2"));
    ASSERT_TRUE(
        QProcess::execute(QStringLiteral("xdotool"),
            { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("first") })
        == 0);
    ASSERT_TRUE(press("Home"));
    ASSERT_TRUE(press("Delete"));
    photograph(app, QStringLiteral("sidebar-history-search"));
    ASSERT_TRUE(press("ctrl+a"));
    ASSERT_TRUE(press("BackSpace"));

    // The list's first row is the last send: chosen and deleted, it is the one that leaves the
    // history.
    ASSERT_TRUE(clickAt(app.window(), firstHistoryRow));
    photograph(app, QStringLiteral("sidebar-history"));
    ASSERT_TRUE(press("Delete"));
    EXPECT_TRUE(waitFor([&] { return app.historyText().find("/second") == std::string::npos; }, patience));
    EXPECT_NE(app.historyText().find("/first"), std::string::npos) << "one entry removed, the older one kept";

    EXPECT_EQ(namesIn(trash / "files"), std::vector<std::string> { "second.yml" });
    EXPECT_TRUE(std::filesystem::is_regular_file(api / "first.yml"));
    EXPECT_TRUE(std::filesystem::is_regular_file(api / "third.yml"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

TEST(SidebarScenario, aDuplicateStandsUnderItsOriginalAsAReloadPutsIt)
{
    ThreeRequests three;
    AppProcess& app = three.app;
    ASSERT_TRUE(three.start()) << app.errorOutput().toStdString();

    ASSERT_TRUE(press("ctrl+d"));
    ASSERT_TRUE(showsPage(app, QStringLiteral("first Copy")));
    photograph(app, QStringLiteral("sidebar-duplicated"));
    // Down from the original in the tree: its copy. A reload from disk keeps it there.
    ASSERT_TRUE(clickAt(app.window(), firstRow));
    ASSERT_TRUE(showsPage(app, QStringLiteral("first")));
    ASSERT_TRUE(press("Down"));
    EXPECT_TRUE(showsPage(app, QStringLiteral("first Copy")));
    ASSERT_TRUE(press("ctrl+r Up"));
    EXPECT_TRUE(showsPage(app, QStringLiteral("first")));
    ASSERT_TRUE(press("Down"));
    EXPECT_TRUE(showsPage(app, QStringLiteral("first Copy"))) << "after a reload";
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(SidebarScenario, aTrashedRequestGivesWayToItsNeighbour)
{
    ThreeRequests three;
    AppProcess& app = three.app;
    ASSERT_TRUE(three.start()) << app.errorOutput().toStdString();

    // The second trashed from the tree: the third is shown; then the last one trashed: the one
    // before it.
    ASSERT_TRUE(clickAt(app.window(), firstRow));
    ASSERT_TRUE(press("Down"));
    ASSERT_TRUE(showsPage(app, QStringLiteral("second")));
    ASSERT_TRUE(press("Delete"));
    EXPECT_TRUE(showsPage(app, QStringLiteral("third")));
    photograph(app, QStringLiteral("sidebar-trashed-neighbour"));
    ASSERT_TRUE(press("Delete"));
    EXPECT_TRUE(showsPage(app, QStringLiteral("first")));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(SidebarScenario, aRenamedRequestKeepsItsLastResponse)
{
    ThreeRequests three;
    AppProcess& app = three.app;
    ASSERT_TRUE(three.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(press("ctrl+Return"));
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("/first") != std::string::npos; }, patience));

    // The response's Timing tab is on screen.
    TabButton timing(QStringLiteral("Timing"));
    timing.resize(timing.sizeHint());
    const QImage tab = pictureOf(timing);
    const auto showsResponse
        = [&] { return waitFor([&] { return !findPicture(XWindows::grab(app.window()), tab).empty(); }, patience); };
    ASSERT_TRUE(showsResponse());

    // Request ▸ Rename…, the ninth item, and a new name.
    ASSERT_TRUE(press("alt+r"));
    ASSERT_TRUE(press("Down Down Down Down Down Down Down Down Return"));
    const std::string sheet = app.waitForWindow(QStringLiteral("^Rename"), patience);
    ASSERT_FALSE(sheet.empty());
    XWindows::focus(sheet);
    XdoTool::type(QStringLiteral("Login"));
    XdoTool::key({ QStringLiteral("Return") });
    ASSERT_TRUE(showsPage(app, QStringLiteral("Login")));
    ASSERT_TRUE(std::filesystem::exists(three.api / "Login.yml"));
    EXPECT_TRUE(showsResponse()) << "the response went with the old name";
    photograph(app, QStringLiteral("sidebar-renamed-with-response"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace vellumbry::app::testing
