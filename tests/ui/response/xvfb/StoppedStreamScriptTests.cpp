// An event stream stopped with Ctrl+. in the real app under Xvfb, whose after-response script
// never ends: the next Ctrl+. gives the script up at once and the response says so, and Ctrl+Q
// ends the app within a few seconds whatever the script still does.
#include "storage/CollectionFiles.h"
#include "support/AppProcess.h"
#include "support/PictureSearch.h"
#include "support/TestHTTPServer.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "pipeline/RequestRunner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::TestHTTPServer;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;
// How long quitting may take, whatever a script does.
constexpr auto quitting = 10s;

const QString collectionID = QStringLiteral("5B0C3E4A-7D21-4F6B-9A8E-2C1D0F3B4A59");

struct StoppedStream : ::testing::Test {
    // One event, then the stream stays open until the client goes.
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.startStream(200, { { "Content-Type", "text/event-stream" } });
        exchange.write("data: one\n\n");
        while (exchange.write(": still here\n\n")) {
            if (exchange.waitForStop(100ms))
                return;
        }
    } };
    AppProcess app;

    void SetUp() override
    {
        if (!XdoTool::available())
            GTEST_SKIP() << "needs an X display and xdotool: run under scripts/with-xvfb.sh";
        const auto api = app.scratch() / "API";
        std::filesystem::create_directories(api);
        CollectionFiles::saveCollectionFile(APICollection("API"), api);
        APIRequest request("events.yml", "events", RequestKind::http, "GET", server.url("/events"));
        request.scripts.afterResponse = "while (true) {}";
        CollectionFiles::saveRequest(request, api);
        // The collection's scripts are trusted, so the send asks nothing.
        app.writeSettings({ { QStringLiteral("trustedScripts"), QJsonArray { collectionID } },
            { QStringLiteral("collectionBookmarks"),
                QJsonArray { QJsonObject { { QStringLiteral("bookmark"), QString::fromStdString(api.string()) },
                    { QStringLiteral("id"), collectionID } } } } });
        XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
        ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
        ASSERT_TRUE(app.waitForTitle(QStringLiteral("events"), patience)) << "the request was not shown";
        ASSERT_TRUE(XWindows::drawn(app.window(), patience));
    }

    // Sends the request, waits until the response side streams its event, then stops the
    // stream: its after-response script starts on what arrived and never ends.
    void sendAndStop()
    {
        app.key({ QStringLiteral("ctrl+Return") });
        QLabel streaming(QStringLiteral("Streaming events\u2026"));
        streaming.resize(streaming.sizeHint());
        const QImage picture = pictureOf(streaming);
        ASSERT_TRUE(waitFor([&] { return !findPicture(XWindows::grab(app.window()), picture).empty(); }, patience))
            << "the stream never showed";
        app.key({ QStringLiteral("ctrl+period") });
    }

    bool historyTells(const std::string& text) const { return app.historyText().find(text) != std::string::npos; }

    // Ctrl+Q, then the app ends by itself in a few seconds.
    void quitAndExpectTheEnd()
    {
        app.key({ QStringLiteral("ctrl+q") });
        EXPECT_TRUE(waitFor([&] { return !app.running(); }, quitting)) << "still running after Ctrl+Q";
        EXPECT_EQ(app.exitCode(), 0) << app.errorOutput().toStdString();
    }
};

TEST_F(StoppedStream, theNextCtrlPeriodGivesTheScriptUpAndSaysSo)
{
    sendAndStop();
    XWindows::screenshot(app.window(), QStringLiteral("stopped-stream-script-running"));
    app.key({ QStringLiteral("ctrl+period") });
    // The history entry is written a second after the outcome is applied, with the sentence the
    // response side shows.
    EXPECT_TRUE(waitFor([&] { return historyTells(std::string(RequestRunner::abandonedScriptText)); }, patience))
        << "the wait was not given up";
    XWindows::still(app.window(), patience);
    XWindows::screenshot(app.window(), QStringLiteral("stopped-stream-script-given-up"));
    quitAndExpectTheEnd();
}

TEST_F(StoppedStream, ctrlQEndsTheAppWhileTheScriptStillRuns)
{
    sendAndStop();
    quitAndExpectTheEnd();
}

} // namespace
} // namespace vellumbry::app::testing
