// The response side of the real app under Xvfb, driven by real key presses and clicks (xdotool)
// against local servers: a JSON body coloured on screen and shown raw after a click on Raw, an
// event stream whose rows arrive while it streams and stay after Ctrl+., and a WebSocket log that
// shows a message sent with Ctrl+Shift+Return and its echo. What the app shows is read back the
// way a person would take it: copied to the display's clipboard, or seen in a screenshot.
#include "response/BodyPresentation.h"
#include "response/BodyView.h"
#include "response/ErrorText.h"
#include "response/ErrorView.h"
#include "response/ResponseLists.h"
#include "response/StatusLine.h"

#include "widgets/CodeTheme.h"
#include "widgets/Colors.h"
#include "widgets/PlainText.h"
#include "widgets/TabButton.h"

#include "base/AtomicFile.h"
#include "building/BuildError.h"
#include "storage/CollectionFiles.h"

#include "app/AppFakes.h"
#include "support/AppProcess.h"
#include "support/HistoryEntryPicture.h"
#include "support/PictureSearch.h"
#include "support/Screenshot.h"
#include "support/TestHTTPServer.h"
#include "support/TestWebSocketServer.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::TestHTTPServer;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

// The pointer to the top left corner, where it hovers nothing. (XdoTool::moveTo waits for the
// pointer to move, and stalls when it is there already.)
void movePointerAway()
{
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
}

// The rows of a picture that hold a pixel near this colour, within the columns from `fromX` on.
std::vector<int> rowsShowing(const QImage& picture, const QColor& colour, int fromX = 0)
{
    std::vector<int> rows;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = fromX; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 24) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

// The real app over a collection the test writes, and the app's own widgets drawn here to find
// them on its screen.
struct ResponseApp : ::testing::Test {
    AppHarness harness;
    std::unique_ptr<AppModel> model;
    AppProcess app;

    void SetUp() override
    {
        if (!XdoTool::available())
            GTEST_SKIP() << "needs an X display and xdotool: run under scripts/with-xvfb.sh";
        model = harness.start();
    }

    // Starts the app on a collection of this one request, shown at the start.
    void start(const APIRequest& request)
    {
        app.writeCollectionOf(request);
        // The pointer out of the way, so that nothing shows as hovered.
        movePointerAway();
        ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
        ASSERT_TRUE(app.waitForTitle(QString::fromStdString(request.name), patience)) << "the request was not shown";
        ASSERT_TRUE(XWindows::drawn(app.window(), patience));
    }

    QImage screenshot(const QString& name) { return XWindows::screenshot(app.window(), name); }

    // Where the app shows this widget, once it does.
    std::optional<QRect> find(QWidget& widget, const QString& name)
    {
        widget.resize(widget.sizeHint());
        const QImage picture = pictureOf(widget);
        std::vector<QRect> found;
        if (waitFor([&] { return !(found = findPicture(XWindows::grab(app.window()), picture)).empty(); }, patience))
            return found.front();
        picture.save(screenshotFolder() + QStringLiteral("/looked-for-") + name + QStringLiteral(".png"));
        screenshot(QStringLiteral("not-found-") + name);
        return std::nullopt;
    }

    // Clicks into a view of the app, then selects all and copies it as a person does (Ctrl+A,
    // Ctrl+C); what reached the clipboard, once it matches. The click is made again while the copy
    // doesn't match: on a busy machine the view may not be there yet at the first (the server saw
    // the request before the window showed what came of it), and the focus stays where it was.
    QString copyFrom(QPoint at, const std::function<bool(const QString&)>& expected)
    {
        QString copied;
        waitFor(
            [&] {
                if (copied.isEmpty() || !expected(copied))
                    XWindows::click(app.window(), at);
                QGuiApplication::clipboard()->clear();
                app.key({ QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c") });
                waitFor([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }, 2s);
                copied = QGuiApplication::clipboard()->text();
                return !copied.isEmpty() && expected(copied);
            },
            patience);
        return copied;
    }
};

TEST_F(ResponseApp, aJsonBodyIsColouredOnScreenAndRawAfterAClick)
{
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"a":[1,2]})");
    } };
    start(APIRequest("json.yml", "json", RequestKind::http, "GET", server.url("/json")));
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("/json") != std::string::npos; }, patience))
        << app.errorOutput().toStdString();

    // The Pretty | Raw choice shows once the body is on screen; the body is under it.
    BodyView body(*model);
    const auto pretty = find(*body.prettyButton(), QStringLiteral("pretty"));
    const auto raw = find(*body.rawButton(), QStringLiteral("raw"));
    ASSERT_TRUE(pretty && raw) << "no Pretty | Raw choice on screen";
    const QPalette palette = QApplication::palette();
    QImage shown;
    EXPECT_TRUE(waitFor(
        [&] {
            shown = XWindows::grab(app.window());
            return !rowsShowing(shown, codeColor(CodeRole::key).resolve(palette), pretty->left()).empty()
                && !rowsShowing(shown, codeColor(CodeRole::number).resolve(palette), pretty->left()).empty();
        },
        patience))
        << "the key and the number colour";
    // The status line's badge in the colour of a success.
    EXPECT_FALSE(rowsShowing(shown, statusColor(200).resolve(palette), pretty->left()).empty()) << "the status colour";
    screenshot(QStringLiteral("response-json-pretty"));

    const QPoint text(pretty->left() + 10, pretty->bottom() + 40);
    EXPECT_EQ(copyFrom(text, [](const QString& copied) { return copied.startsWith('{'); }),
        QStringLiteral("{\n  \"a\": [\n    1,\n    2\n  ]\n}"));

    XWindows::click(app.window(), raw->center());
    EXPECT_EQ(
        copyFrom(text, [](const QString& copied) { return !copied.contains('\n'); }), QStringLiteral(R"({"a":[1,2]})"));
    screenshot(QStringLiteral("response-json-raw"));

    // Its history entry (Ctrl+2, a click on it) shows the body again.
    app.key({ QStringLiteral("ctrl+2") });
    const auto entry = find(*historyEntryName(QStringLiteral("json")), QStringLiteral("history-entry"));
    ASSERT_TRUE(entry) << "no history entry";
    XWindows::click(app.window(), entry->center());
    movePointerAway();
    EXPECT_TRUE(find(*body.prettyButton(), QStringLiteral("history-pretty"))) << "no body in the entry's detail";
    screenshot(QStringLiteral("response-history-entry"));
}

// An event stream that sends its three events only as the test lets it, so a test sees each row
// arrive while the stream is still open; then it keeps the stream open until the client goes.
struct PacedEvents {
    std::mutex mutex; // guards allowed: raised by the test, read on the server's thread
    int allowed = 0;
    TestHTTPServer server { [this](TestHTTPServer::Exchange& exchange) {
        exchange.startStream(200, { { "Content-Type", "text/event-stream" }, { "Cache-Control", "no-cache" } });
        for (int number = 1; number <= 3; ++number) {
            while (!allows(number)) {
                if (exchange.waitForStop(50ms))
                    return;
            }
            if (!exchange.write(
                    "id: " + std::to_string(number) + "\nevent: tick\ndata: tick " + std::to_string(number) + "\n\n"))
                return;
        }
        while (exchange.write(": still here\n\n")) {
            if (exchange.waitForStop(100ms))
                return;
        }
    } };

    bool allows(int number)
    {
        const std::lock_guard lock(mutex);
        return allowed >= number;
    }
    void allow(int number)
    {
        const std::lock_guard lock(mutex);
        allowed = number;
    }
};

// The response side takes the right part of the window; its lists fill it below the status line.
QPoint inTheResponseSide(const QImage& window)
{
    return { window.width() * 3 / 4, window.height() / 2 };
}

TEST_F(ResponseApp, eventRowsArriveWhileTheStreamRunsAndStayAfterCtrlPeriod)
{
    PacedEvents events;
    start(APIRequest("events.yml", "events", RequestKind::http, "GET", events.server.url("/events")));
    const QPoint list = inTheResponseSide(XWindows::grab(app.window()));
    app.key({ QStringLiteral("ctrl+Return") });

    QStringList expected;
    for (int number = 1; number <= 3; ++number) {
        events.allow(number);
        expected << QStringLiteral("tick %1").arg(number);
        const QString want = expected.join('\n');
        EXPECT_EQ(
            copyFrom(list, [&](const QString& copied) { return copied == want; }).toStdString(), want.toStdString())
            << "the rows while it streams";
    }
    EXPECT_TRUE(app.historyText().find("/events") == std::string::npos) << "still streaming";
    screenshot(QStringLiteral("response-events-streaming"));

    // Ctrl+. ends it; the Events tab of the response lists what came.
    app.key({ QStringLiteral("ctrl+period") });
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("/events") != std::string::npos; }, patience));
    // The status line says the user stopped it, and how many came.
    const auto stopped = std::make_shared<HTTPResponse>(200);
    stopped->headers = { { "Content-Type", "text/event-stream" } };
    stopped->events.resize(3);
    StatusLine line(*model, stopped, {}, StreamEnd::stoppedByUser);
    ASSERT_NE(line.events(), nullptr);
    EXPECT_EQ(line.events()->text(), QStringLiteral("Stopped after 3 events"));
    EXPECT_TRUE(find(*line.events(), QStringLiteral("stopped-count"))) << "the status line does not say it was stopped";

    TabButton tab(QStringLiteral("Events"), 3);
    const auto shownTab = find(tab, QStringLiteral("events-tab"));
    ASSERT_TRUE(shownTab) << "no Events tab counting 3";
    XWindows::click(app.window(), shownTab->center());
    EXPECT_EQ(
        copyFrom(list, [](const QString& copied) { return copied.startsWith(QStringLiteral("tick")); }).toStdString(),
        "tick 1\ntick 2\ntick 3");
    screenshot(QStringLiteral("response-events-stopped"));

    TabButton timing(QStringLiteral("Timing"));
    const auto timingTab = find(timing, QStringLiteral("timing-tab"));
    ASSERT_TRUE(timingTab);
    XWindows::click(app.window(), timingTab->center());
    movePointerAway();
    EXPECT_TRUE(XWindows::still(app.window(), patience));
    screenshot(QStringLiteral("response-timing"));
}

// The start of a widget's first line as it shows when it is wide enough for one line: a wrapping
// text found wherever its first line breaks.
QImage firstLineStart(QWidget& widget, int width)
{
    const int wide = 4000;
    widget.resize(wide, widget.hasHeightForWidth() ? widget.heightForWidth(wide) : widget.sizeHint().height());
    const QImage picture = pictureOf(widget);
    return picture.copy(0, 0, std::min(width, picture.width()), picture.height());
}

TEST_F(ResponseApp, aStreamLongerThanWhatIsKeptSaysItsOlderEventsWereDropped)
{
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.startStream(200, { { "Content-Type", "text/event-stream" } });
        std::string events;
        for (int number = 1; number <= 10005; ++number)
            events += "data: " + std::to_string(number) + "\n\n";
        exchange.write(events);
    } };
    start(APIRequest("long.yml", "long", RequestKind::http, "GET", server.url("/long")));
    app.key({ QStringLiteral("ctrl+Return") });
    // Ten thousand events take a while to arrive and be kept under the sanitizers on a busy machine.
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("/long") != std::string::npos; }, 4 * patience))
        << app.errorOutput().toStdString();

    // The status line counts every event that came.
    auto kept = std::make_shared<HTTPResponse>(200);
    kept->headers = { { "Content-Type", "text/event-stream" } };
    kept->events.resize(10000);
    kept->droppedEvents = 5;
    StatusLine line(*model, kept, {});
    EXPECT_EQ(line.events()->text(), QStringLiteral("10005 events (newest 10000 kept)"));
    EXPECT_TRUE(find(*line.events(), QStringLiteral("kept-count"))) << "the status line does not count them all";

    // The Events tab lists the newest under a note on the older ones.
    TabButton tab(QStringLiteral("Events"), 10000);
    const auto shownTab = find(tab, QStringLiteral("long-events-tab"));
    ASSERT_TRUE(shownTab) << "no Events tab counting the 10000 kept";
    XWindows::click(app.window(), shownTab->center());
    movePointerAway();
    EventsList list(*model);
    list.setDropped(5);
    EXPECT_EQ(list.droppedNote()->text(), QStringLiteral("5 older events were dropped; the newest 10000 are kept."));
    const QImage noteStart = firstLineStart(*list.droppedNote(), 200);
    // The tab lays out ten thousand rows before it shows: the sanitizer build on two busy cores
    // takes far longer for that than for anything else here.
    EXPECT_TRUE(waitFor([&] { return !findPicture(XWindows::grab(app.window()), noteStart).empty(); }, 4 * patience))
        << "no note over the events";
    screenshot(QStringLiteral("response-events-dropped"));
}

TEST_F(ResponseApp, aMessageSentWithCtrlShiftReturnShowsInTheLogWithItsEcho)
{
    vellumbry::testing::TestWebSocketServer echo;
    APIRequest request("ws.yml", "ws", RequestKind::websocket, "GET", echo.url());
    request.messages = { WSMessage("Hello", WSMessage::Kind::json, R"({"hello":"socket"})", true) };
    start(request);
    screenshot(QStringLiteral("response-socket-idle"));
    const QPoint log = inTheResponseSide(XWindows::grab(app.window()));

    // Ctrl+Return connects; the log's first row says so.
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return echo.handshakes().size() == 1; }, patience)) << app.errorOutput().toStdString();
    // Until the row is drawn, a click there copies whatever else the window holds.
    const QString connected
        = copyFrom(log, [](const QString& copied) { return copied.startsWith(QStringLiteral("Connected")); });
    ASSERT_FALSE(connected.isEmpty()) << "no row for the connection";

    // Ctrl+Shift+Return sends the chosen message: the log shows it sent, then its echo received.
    app.key({ QStringLiteral("ctrl+shift+Return") });
    const QString message = QStringLiteral(R"({"hello":"socket"})");
    EXPECT_EQ(copyFrom(log, [](const QString& copied) { return copied.count('\n') == 2; }).toStdString(),
        (QStringList { connected, message, message }.join('\n')).toStdString());
    movePointerAway();
    const auto shown = XWindows::still(app.window(), patience);
    ASSERT_TRUE(shown);
    screenshot(QStringLiteral("response-socket-log"));
    // Each row's symbol in its kind's colour: the connection, then Sent, then Received.
    const QPalette palette = QApplication::palette();
    const auto teal = rowsShowing(*shown, SystemColor::teal.resolve(palette), log.x() / 2);
    const auto blue = rowsShowing(*shown, SystemColor::blue.resolve(palette), log.x() / 2);
    const auto green = rowsShowing(*shown, SystemColor::green.resolve(palette), log.x() / 2);
    ASSERT_FALSE(teal.empty() || blue.empty() || green.empty());
    EXPECT_LT(teal.back(), blue.front());
    EXPECT_LT(blue.back(), green.back());
}

// A connect whose handshake answer can't be used: the log says what was wrong with it.
const QString wrongAcceptError = QStringLiteral(
    "The server\u2019s answer couldn\u2019t be used: its Sec-WebSocket-Accept header doesn\u2019t match the key "
    "Vellumbry sent.");

// How long a connect or a quit may take on a busy machine, well under the minute a failed
// handshake's time-out runs.
constexpr auto promptly = 15s;

// After a handshake that failed, the next Ctrl+Return reaches the server at once: the failed
// connection holds nothing that the next one waits for.
TEST_F(ResponseApp, aConnectAfterAFailedHandshakeGoesOutAtOnceAndTheLogSaysWhatWasWrong)
{
    vellumbry::testing::TestWebSocketServer server({ .wrongAccepts = 1 });
    start(APIRequest("ws.yml", "ws", RequestKind::websocket, "GET", server.url()));
    const QPoint log = inTheResponseSide(XWindows::grab(app.window()));

    app.key({ QStringLiteral("ctrl+Return") });
    EXPECT_EQ(copyFrom(log, [](const QString& copied) { return copied == wrongAcceptError; }).toStdString(),
        wrongAcceptError.toStdString());
    movePointerAway();
    XWindows::still(app.window(), patience);
    screenshot(QStringLiteral("response-socket-handshake-failed"));

    app.key({ QStringLiteral("ctrl+Return") });
    EXPECT_TRUE(waitFor([&] { return server.handshakes().size() == 2; }, promptly)) << "the second connect waited";
    const QString connected = wrongAcceptError + QStringLiteral("\nConnected");
    EXPECT_EQ(copyFrom(log, [&](const QString& copied) { return copied == connected; }).toStdString(),
        connected.toStdString());
}

// Ctrl+Q after a handshake that failed ends the app at once.
TEST_F(ResponseApp, ctrlQAfterAFailedHandshakeEndsTheAppAtOnce)
{
    vellumbry::testing::TestWebSocketServer server({ .wrongAccepts = 1 });
    start(APIRequest("ws.yml", "ws", RequestKind::websocket, "GET", server.url()));
    const QPoint log = inTheResponseSide(XWindows::grab(app.window()));
    app.key({ QStringLiteral("ctrl+Return") });
    const auto failed = [](const QString& copied) { return copied.startsWith(QStringLiteral("The server")); };
    ASSERT_TRUE(failed(copyFrom(log, failed))) << "the connect never failed";

    app.key({ QStringLiteral("ctrl+q") });
    EXPECT_TRUE(waitFor([&] { return !app.running(); }, promptly)) << "still running after Ctrl+Q";
    EXPECT_EQ(app.exitCode(), 0) << app.errorOutput().toStdString();
}

TEST_F(ResponseApp, aFailedSendShowsWhyAndItsHistoryEntryShowsItAgain)
{
    start(APIRequest("down.yml", "down", RequestKind::http, "GET", "http://127.0.0.1:1/{{missing}}"));
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("127.0.0.1:1") != std::string::npos; }, patience))
        << app.errorOutput().toStdString();
    // The error's title, and the note naming the variable without a value.
    ErrorView error("");
    QLabel* title = nullptr;
    for (QLabel* label : error.findChildren<QLabel*>()) {
        if (label->text() == QString::fromUtf8(requestFailedTitle))
            title = label;
    }
    ASSERT_NE(title, nullptr);
    const auto shownTitle = find(*title, QStringLiteral("error-title"));
    ASSERT_TRUE(shownTitle) << "no error on screen";
    UnresolvedNote note({ "missing" });
    const QImage noteStart = firstLineStart(note, 200);
    EXPECT_TRUE(waitFor([&] { return !findPicture(XWindows::grab(app.window()), noteStart).empty(); }, patience))
        << "no note on {{missing}}";
    screenshot(QStringLiteral("response-error"));

    // Ctrl+2 shows the history; a click on the entry shows its detail: the same error.
    app.key({ QStringLiteral("ctrl+2") });
    const auto entry = find(*historyEntryName(QStringLiteral("down")), QStringLiteral("history-entry"));
    ASSERT_TRUE(entry) << "no history entry";
    XWindows::click(app.window(), entry->center());
    movePointerAway();
    ASSERT_TRUE(
        waitFor([&] { return !findPicture(XWindows::grab(app.window()), pictureOf(*title)).empty(); }, patience))
        << "the entry's detail shows no error";
    EXPECT_TRUE(XdoTool::run({ QStringLiteral("getwindowname"), QString::fromStdString(app.window()) })
                    .startsWith(QStringLiteral("down")));
    screenshot(QStringLiteral("response-history-error"));
}

// A body past what the view shows: the note that it is cut is at the top where it is seen at
// once, Find (Ctrl+F, typed) says it searched only the part shown, and Raw is chosen, as the
// body is shown as it came.
TEST_F(ResponseApp, aCutBodySaysSoAtTheTopAndFindSaysWhatItSearched)
{
    const std::string body = "[\"" + std::string(renderingLimit, 'a') + "\",\"needle\"]";
    TestHTTPServer server { [&](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, body);
    } };
    start(APIRequest("big.yml", "big", RequestKind::http, "GET", server.url("/big")));
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("/big") != std::string::npos; }, patience))
        << app.errorOutput().toStdString();

    // The note as the page sets it, on its own so that it lays out on one line.
    const std::unique_ptr<QLabel> note(plainLabel(cutNote()));
    note->setWordWrap(true);
    note->setContentsMargins(8, 4, 8, 4);
    const QImage noteStart = firstLineStart(*note, 200);
    std::vector<QRect> notes;
    const bool noted = waitFor(
        [&] { return !(notes = findPicture(XWindows::grab(app.window()), noteStart)).empty(); }, std::chrono::seconds(120));
    if (!noted) {
        noteStart.save(screenshotFolder() + QStringLiteral("/looked-for-cut-note.png"));
        screenshot(QStringLiteral("not-found-cut-note"));
    }
    ASSERT_TRUE(noted) << "no note that the body is cut";
    // Raw chosen, Pretty not to be had: what is on screen is the body as it came.
    BodyView shownAs(*model);
    shownAs.setRaw(true);
    shownAs.prettyButton()->setEnabled(false);
    const auto raw = find(*shownAs.rawButton(), QStringLiteral("cut-raw"));
    const auto pretty = find(*shownAs.prettyButton(), QStringLiteral("cut-pretty-off"));
    ASSERT_TRUE(raw && pretty) << "Pretty | Raw do not say the body is shown raw";
    // The note is above the body's first line, right under the choice.
    EXPECT_GT(notes.front().top(), raw->bottom());
    EXPECT_LT(notes.front().top(), raw->bottom() + 60);
    screenshot(QStringLiteral("response-cut-body"));

    XWindows::click(app.window(), { raw->left() + 10, notes.front().bottom() + 40 });
    app.key({ QStringLiteral("ctrl+f") });
    XdoTool::type(QStringLiteral("needle"));
    const std::unique_ptr<QLabel> status(plainLabel(QStringLiteral("No matches in the part shown")));
    EXPECT_TRUE(find(*status, QStringLiteral("cut-find"))) << "Find does not say it searched the part shown";
    screenshot(QStringLiteral("response-cut-find"));
}

// A file body outside the collection. Named by a path that came with the request, it is sent
// only once the user says so: Return at the question answers Cancel, and nothing goes out.
// Named relative to the collection but leading out of it, it is refused, and the error says why.
TEST_F(ResponseApp, aFileOutsideTheCollectionGoesOutOnlyWhenTheUserSaysSo)
{
    std::atomic<int> received = 0;
    TestHTTPServer server { [&](TestHTTPServer::Exchange& exchange) {
        ++received;
        exchange.respond(200, {}, "got it");
    } };
    const std::filesystem::path outside = app.scratch() / "hostname";
    std::filesystem::create_directories(app.scratch());
    writeFileAtomically(outside, "a host\n");
    APIRequest upload("upload.yml", "Upload hostname", RequestKind::http, "POST", server.url("/upload"));
    upload.body.mode = Body::Mode::file;
    upload.body.files = { FileVariant(outside.string(), "text/plain", true) };
    start(upload);

    // The windows of the app other than its main one: the question while it is up.
    const auto others = [&] {
        std::vector<std::string> open = app.windows();
        std::erase(open, app.window());
        return open;
    };
    app.key({ QStringLiteral("ctrl+Return") });
    std::vector<std::string> asked;
    ASSERT_TRUE(waitFor([&] { return !(asked = others()).empty(); }, patience)) << "no question about the file";
    ASSERT_TRUE(XWindows::drawn(asked.front(), patience));
    XWindows::screenshot(asked.front(), QStringLiteral("outside-file-question"));
    XWindows::focus(asked.front());
    XdoTool::key({ QStringLiteral("Return") });
    ASSERT_TRUE(waitFor([&] { return others().empty(); }, patience)) << "Return did not answer the question";
    // Given time to send, had it been told to: a second send, answered by clicking nothing but
    // Escape, and the history stays empty.
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return !(asked = others()).empty(); }, patience));
    XWindows::focus(asked.front());
    XdoTool::key({ QStringLiteral("Escape") });
    EXPECT_EQ(received, 0);
    EXPECT_EQ(app.historyText().find("/upload"), std::string::npos);

    // The same file by a path relative to the collection: refused, with the reason.
    upload.body.files = { FileVariant("../hostname", "text/plain", true) };
    CollectionFiles::saveRequest(upload, app.scratch() / "API");
    app.key({ QStringLiteral("ctrl+r"), QStringLiteral("ctrl+Return") });
    // The message as the error view writes it, on its own so that it lays out on one line.
    const std::unique_ptr<QLabel> message(
        plainLabel(QString::fromStdString(BuildError(BuildError::Kind::leavesCollection, "../hostname").what())));
    message->setWordWrap(true);
    const QImage start = firstLineStart(*message, 200);
    EXPECT_TRUE(waitFor([&] { return !findPicture(XWindows::grab(app.window()), start).empty(); }, patience))
        << "no word of the path leading out of the collection";
    screenshot(QStringLiteral("outside-file-refused"));
    EXPECT_EQ(received, 0);
}

} // namespace
} // namespace vellumbry::app::testing
