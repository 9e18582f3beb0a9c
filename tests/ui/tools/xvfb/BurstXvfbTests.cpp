// The real app under Xvfb: Request ▸ Quick Load Burst… from the keyboard, Start… and the question
// answered with Return, the burst counted by a local server, Copy Results clicked and read back
// from the clipboard of the display; then a run the server holds, Escape and Ctrl+. pressed.

#include "support/AppProcess.h"
#include "support/LocalHTTPServer.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "model/APICollection.h"
#include "storage/CollectionFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::LocalHTTPServer;

constexpr auto patience = 30s;

// Keys one after another, with a moment for the app to take each.
void keys(const QStringList& sequence)
{
    for (const QString& key : sequence) {
        XdoTool::key({ key });
        settle(120ms);
    }
}

} // namespace

TEST(BurstXvfb, aBurstFromTheRequestMenuReachesALocalServerAndItsReportIsCopied)
{
    ASSERT_TRUE(XdoTool::available());
    std::mutex mutex; // guards hold
    std::condition_variable released;
    bool hold = false; // requests wait until it is cleared
    std::atomic<int> arrived { 0 };
    LocalHTTPServer server([&](const LocalHTTPServer::Request&) {
        ++arrived;
        std::unique_lock lock(mutex);
        released.wait_for(lock, 60s, [&] { return !hold; });
        return LocalHTTPServer::Response { 200, {}, "ok" };
    });
    const auto release = [&] {
        const std::lock_guard lock(mutex);
        hold = false;
        released.notify_all();
    };
    AppProcess app;
    const std::filesystem::path collection = app.scratch() / "Shop";
    std::filesystem::create_directories(collection);
    CollectionFiles::saveCollectionFile(APICollection("Shop"), collection);
    APIRequest ping("ping.yml", "Ping", RequestKind::http, "GET", server.url("/ping"));
    ping.seq = 1;
    CollectionFiles::saveRequest(ping, collection);
    app.writeSettings({}, { collection });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_FALSE(app.waitForWindow(QStringLiteral("^Ping")).empty()) << "the request was not selected";
    ASSERT_TRUE(XWindows::drawn(app.window(), patience));
    XWindows::focus(app.window());

    // Request ▸ Quick Load Burst…: after Send and Cancel. The keys wait for the menu to be up.
    keys({ QStringLiteral("alt+r") });
    std::vector<std::string> menu;
    ASSERT_TRUE(waitFor(
        [&] {
            menu = app.windows();
            std::erase(menu, app.window());
            return !menu.empty();
        },
        patience));
    ASSERT_TRUE(XWindows::drawn(menu.front(), patience));
    keys({ QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return") });
    const std::string sheet = app.waitForWindow(QStringLiteral("^Quick Load Burst$"));
    ASSERT_FALSE(sheet.empty());
    ASSERT_TRUE(XWindows::drawn(sheet, patience));
    ASSERT_TRUE(XWindows::still(sheet, patience));
    XWindows::screenshot(sheet, QStringLiteral("burst-sheet"));

    // Return presses Start…; the question names the server, and Return sends.
    XWindows::focus(sheet);
    keys({ QStringLiteral("Return") });
    const std::string question
        = app.waitForWindow(QStringLiteral("^Send 50 requests to 127\\.0\\.0\\.1:%1\\?$").arg(server.port()));
    ASSERT_FALSE(question.empty());
    ASSERT_TRUE(XWindows::drawn(question, patience));
    XWindows::screenshot(question, QStringLiteral("burst-question"));
    EXPECT_EQ(arrived, 0);
    XWindows::focus(question);
    keys({ QStringLiteral("Return") });

    ASSERT_TRUE(waitFor([&] { return arrived == 50; }, patience)) << arrived;
    // The results panel makes the sheet taller; wait for its picture to settle.
    ASSERT_TRUE(XWindows::still(sheet, patience));
    XWindows::screenshot(sheet, QStringLiteral("burst-results"));

    // "Copy Results" is the first button of the bottom row, at the sheet's left margin.
    const QRect frame = XWindows::geometry(sheet);
    QGuiApplication::clipboard()->clear();
    XdoTool::moveTo(frame.bottomLeft() + QPoint(50, -33));
    XdoTool::run({ QStringLiteral("click"), QStringLiteral("1") });
    QString copied;
    EXPECT_TRUE(waitFor(
        [&] {
            copied = QGuiApplication::clipboard()->text();
            return !copied.isEmpty();
        },
        patience));
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Quick Load Burst: 50 of 50 requests, 5 at a time\nMedian ")))
        << copied.toStdString();
    EXPECT_TRUE(copied.endsWith(QStringLiteral("\n200 OK: 50"))) << copied.toStdString();
    EXPECT_EQ(arrived, 50);

    // Run Again… with the server holding every request: five are in flight; Escape leaves the
    // running sheet open, and Ctrl+. cancels at once: no sixth request starts.
    {
        const std::lock_guard lock(mutex);
        hold = true;
    }
    XWindows::focus(sheet);
    keys({ QStringLiteral("Return") });
    const std::string again
        = app.waitForWindow(QStringLiteral("^Send 50 requests to 127\\.0\\.0\\.1:%1\\?$").arg(server.port()));
    ASSERT_FALSE(again.empty());
    XWindows::focus(again);
    keys({ QStringLiteral("Return") });
    ASSERT_TRUE(waitFor([&] { return arrived == 55; }, patience)) << arrived;
    ASSERT_TRUE(XWindows::still(sheet, patience));
    const QImage running = XWindows::screenshot(sheet, QStringLiteral("burst-running"));
    XWindows::focus(sheet);
    keys({ QStringLiteral("Escape") });
    EXPECT_FALSE(app.windowsNamed(QStringLiteral("^Quick Load Burst$")).empty());
    keys({ QStringLiteral("ctrl+period") });
    // The results come back in place of the progress, with the cancelled headline.
    EXPECT_TRUE(waitFor([&] { return XWindows::grab(sheet) != running; }, patience));
    release();
    ASSERT_TRUE(XWindows::still(sheet, patience));
    XWindows::screenshot(sheet, QStringLiteral("burst-cancelled"));
    settle(300ms);
    EXPECT_EQ(arrived, 55);
}

} // namespace vellumbry::app::testing
