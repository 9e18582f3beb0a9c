// The response side in the app's real main window on a display, driven by real key presses and
// clicks (xdotool) against local servers: a JSON body coloured on screen and shown raw after a
// click on Raw, an event stream whose rows arrive while it streams and stay after Ctrl+., and a
// WebSocket log. Screenshots of each are saved for looking at.
#include "response/BodyTextView.h"
#include "response/BodyView.h"
#include "response/ErrorView.h"
#include "response/HistoryDetail.h"
#include "response/ResponseContent.h"
#include "response/ResponseLists.h"
#include "response/ResponsePane.h"
#include "response/SocketLogView.h"

#include "shell/AllViews.h"
#include "shell/MainWindow.h"
#include "widgets/CodeTheme.h"
#include "widgets/TabButton.h"
#include "widgets/ViewRegistry.h"

#include "app/AppFakes.h"
#include "support/Palettes.h"
#include "support/Screenshot.h"
#include "support/TestHTTPServer.h"
#include "support/TestWebSocketServer.h"
#include "support/WaitFor.h"
#include "support/XdoTool.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::TestHTTPServer;

constexpr auto patience = 20s;

// "/json" answers {"a":[1,2]}; "/events" sends three events 200 ms apart, then keeps the stream
// open until the client goes away.
void serve(TestHTTPServer::Exchange& exchange)
{
    if (exchange.request.target == "/json") {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"a":[1,2]})");
        return;
    }
    exchange.startStream(200, { { "Content-Type", "text/event-stream" }, { "Cache-Control", "no-cache" } });
    for (int number = 1; number <= 3; ++number) {
        if (!exchange.write(
                "id: " + std::to_string(number) + "\nevent: tick\ndata: tick " + std::to_string(number) + "\n\n"))
            return;
        if (exchange.waitForStop(200ms))
            return;
    }
    while (exchange.write(": still here\n\n")) {
        if (exchange.waitForStop(100ms))
            return;
    }
}

// Whether a picture holds a pixel near this colour.
bool shows(const QImage& picture, const QColor& colour)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 24)
                return true;
        }
    }
    return false;
}

// The main window over a model with the collection "API": json.yml, events.yml and ws.yml.
struct ResponseWindow : ::testing::Test {
    TestHTTPServer server { serve };
    vellumbry::testing::TestWebSocketServer echo;
    AppHarness harness;
    std::unique_ptr<AppModel> model;
    ViewRegistry views;
    std::unique_ptr<MainWindow> window;
    Workspace* workspace = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(XdoTool::available()) << "run under scripts/with-xvfb.sh";
        makeCollection(harness.home / "api", "API",
            { { "json.yml", server.url("/json") }, { "events.yml", server.url("/events") },
                { "down.yml", "http://127.0.0.1:1/{{missing}}" } });
        CollectionFiles::saveRequest(
            APIRequest("ws.yml", "ws", RequestKind::websocket, "GET", echo.url()), harness.home / "api");
        model = harness.start();
        workspace = model->openCollection(harness.home / "api", true);
        ASSERT_NE(workspace, nullptr);
        registerAllViews(views);
        // Where the request screen is not part of this build yet, its place shows the response
        // side alone, as the request screen places it.
        if (!views.requestScreen) {
            views.requestScreen
                = [](const ViewContext& context, Workspace& in, const std::string& id, QWidget* parent) -> QWidget* {
                auto* screen = new QWidget(parent);
                auto* layout = new QVBoxLayout(screen);
                layout->setContentsMargins(0, 0, 0, 0);
                const RequestKind kind = in.collection().request(id)->kind;
                layout->addWidget(context.views.makeResponseSide(context, kind, in, id, screen));
                return screen;
            };
        }
        window = std::make_unique<MainWindow>(ViewContext { *model, views });
        window->resize(1100, 700);
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void select(const std::string& id)
    {
        model->setSelection(Selection { workspace->id(), "request:" + id });
        settle();
    }

    template <class View> View* shown()
    {
        View* found = nullptr;
        waitFor(
            [&] {
                const auto all = window->findChildren<View*>();
                for (View* view : all) {
                    if (view->isVisible())
                        found = view;
                }
                return found != nullptr;
            },
            patience);
        return found;
    }
};

TEST_F(ResponseWindow, aJsonBodyIsColouredOnScreenAndRawAfterAClick)
{
    for (const bool dark : { false, true }) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        model->setResponseTab(ResponseTab::body);
        select("json.yml");
        XdoTool::key({ QStringLiteral("ctrl+Return") });
        BodyView* body = shown<BodyView>();
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(waitFor([&] { return body->shownShape() && !body->isRendering(); }, patience));
        EXPECT_EQ(body->textView()->text().text(), "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
        EXPECT_TRUE(body->prettyButton()->isChecked());
        // The pointer away from the buttons, so the picture shows no hover.
        XdoTool::moveTo(window->mapToGlobal(QPoint(window->width() - 20, window->height() - 20)));
        settle(200ms);

        const QPalette palette = body->textView()->palette();
        const QImage pretty = screenshot(window.get(), dark ? "response-json-pretty-dark" : "response-json-pretty");
        const QImage text
            = pretty.copy(QRect(body->textView()->mapTo(window.get(), QPoint(0, 0)) * pretty.devicePixelRatio(),
                body->textView()->size() * pretty.devicePixelRatio()));
        EXPECT_TRUE(shows(text, codeColor(CodeRole::key).resolve(palette))) << "the key colour";
        EXPECT_TRUE(shows(text, codeColor(CodeRole::number).resolve(palette))) << "the number colour";

        XdoTool::click(body->rawButton());
        ASSERT_TRUE(waitFor([&] { return body->raw() && !body->isRendering(); }, patience));
        EXPECT_EQ(body->textView()->text().text(), R"({"a":[1,2]})");
        settle(200ms);
        screenshot(window.get(), dark ? "response-json-raw-dark" : "response-json-raw");
    }
    QApplication::setPalette(lightPalette());
}

TEST_F(ResponseWindow, eventRowsArriveWhileTheStreamRunsAndStayAfterCtrlPeriod)
{
    select("events.yml");
    RunState& state = model->runState("events.yml", *workspace);
    XdoTool::key({ QStringLiteral("ctrl+Return") });
    ResponsePane* pane = shown<ResponsePane>();
    ASSERT_NE(pane, nullptr);
    std::vector<int> seen;
    ASSERT_TRUE(waitFor(
        [&] {
            if (pane->liveEvents() && (seen.empty() || seen.back() != pane->liveEvents()->rowCount()))
                seen.push_back(pane->liveEvents()->rowCount());
            return !seen.empty() && seen.back() == 3;
        },
        patience));
    EXPECT_TRUE(state.running);
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3 })) << "one row at a time, while it streams";
    settle(100ms);
    screenshot(window.get(), "response-events-streaming");

    XdoTool::key({ QStringLiteral("ctrl+period") });
    ASSERT_TRUE(waitFor([&] { return !state.running && pane->responseContent(); }, patience));
    ResponseContent* content = pane->responseContent();
    ASSERT_NE(content->tabButton(ResponseTab::events), nullptr);
    EXPECT_EQ(content->tabButton(ResponseTab::events)->count(), 3);
    XdoTool::click(content->tabButton(ResponseTab::events));
    EventsList* events = nullptr;
    ASSERT_TRUE(waitFor([&] { return (events = qobject_cast<EventsList*>(content->tabView())) != nullptr; }, patience))
        << "the click did not show the events";
    ASSERT_EQ(events->rowCount(), 3);
    EXPECT_EQ(events->row(0).copyText, "tick 1");
    EXPECT_EQ(events->row(2).copyText, "tick 3");
    settle(100ms);
    screenshot(window.get(), "response-events-stopped");

    XdoTool::click(content->tabButton(ResponseTab::timing));
    settle(100ms);
    screenshot(window.get(), "response-timing");
}

TEST_F(ResponseWindow, theWebSocketLogShowsTheConnectionThenSentAndReceived)
{
    select("ws.yml");
    SocketLogView* log = shown<SocketLogView>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->statusText(), "Not connected");
    screenshot(window.get(), "response-socket-idle");

    XdoTool::key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return log->statusText() == "Connected"; }, patience));
    // A message as the request editor's list sends it.
    model->socketSession("ws.yml", *workspace).send(R"({"hello":"socket"})");
    ASSERT_TRUE(waitFor([&] { return log->log() && log->log()->rowCount() == 3; }, patience));
    EXPECT_EQ(log->log()->row(1).accessibleName, R"(Sent: {"hello":"socket"})");
    EXPECT_EQ(log->log()->row(2).accessibleName, R"(Received: {"hello":"socket"})");
    settle(100ms);
    screenshot(window.get(), "response-socket-log");
}

TEST_F(ResponseWindow, aFailedSendAndItsHistoryEntryInTheWindow)
{
    select("down.yml");
    XdoTool::key({ QStringLiteral("ctrl+Return") });
    ErrorView* error = shown<ErrorView>();
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->message().isEmpty());
    ASSERT_NE(error->unresolvedNote(), nullptr);
    settle(100ms);
    screenshot(window.get(), "response-error");

    select("json.yml");
    XdoTool::key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return model->history().entries.size() == 2; }, patience));
    XdoTool::key({ QStringLiteral("ctrl+2") });
    model->setHistorySelection(model->history().entries.front().id);
    HistoryDetail* detail = shown<HistoryDetail>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(window->windowTitle(), "json");
    ASSERT_NE(detail->responseContent(), nullptr);
    settle(200ms);
    screenshot(window.get(), "response-history-entry");
    model->setHistorySelection(model->history().entries.back().id);
    ASSERT_TRUE(waitFor([&] { return shown<HistoryDetail>() && shown<HistoryDetail>()->errorView(); }, patience));
    settle(100ms);
    screenshot(window.get(), "response-history-error");
}

// The tabs a send with scripts fills, an image and a binary body, each photographed in a window.
TEST_F(ResponseWindow, testsConsoleImagesAndBinaryBodies)
{
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    struct Shot {
        const char* name;
        HTTPResponse response;
        ResponseTab tab;
    };
    HTTPResponse image(200);
    image.headers = { { "Content-Type", "image/png" } };
    image.body = png.toStdString();
    HTTPResponse binary(200);
    binary.headers = { { "Content-Type", "application/octet-stream" } };
    binary.body = std::string("\0\1\2\3", 4);
    HTTPResponse text(404);
    text.headers
        = { { "Content-Type", "text/html" }, { "X-Long-Header-Name-That-Wraps-In-Its-Column", "<b>kept</b>" } };
    text.body = "<html><b>Not here</b></html>";
    ResponseExtras extras { { TestResult("status is 200", false, "expected 404 to equal 200"),
                                TestResult("has body", true) },
        { LogLine("log", "hello"), LogLine("warn", "slow answer"), LogLine("error", "bad field") },
        { "TypeError: x is undefined" }, false, {}, std::nullopt };
    for (const Shot& shot : std::vector<Shot> { { "response-image", image, ResponseTab::body },
             { "response-binary", binary, ResponseTab::body }, { "response-tests", text, ResponseTab::tests },
             { "response-console", text, ResponseTab::console }, { "response-headers", text, ResponseTab::headers } }) {
        model->setResponseTab(shot.tab);
        QWidget frame;
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content
            = new ResponseContent(*model, std::make_shared<const HTTPResponse>(shot.response), extras, &frame);
        layout->addWidget(content);
        frame.resize(720, 420);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        if (shot.tab == ResponseTab::body) {
            auto* body = qobject_cast<BodyView*>(content->tabView());
            ASSERT_TRUE(waitFor([&] { return body->shownShape().has_value(); }, patience));
        }
        settle(150ms);
        screenshot(&frame, shot.name);
    }
}

} // namespace
} // namespace vellumbry::app::testing
