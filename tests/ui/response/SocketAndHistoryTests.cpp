// The WebSocket log against a local echo server, the history entry's detail, and the timing view
// of real sends: a new connection's phases, then a reused one's.
#include "ResponseFixture.h"

#include "response/ErrorView.h"
#include "response/HistoryDetail.h"
#include "response/ResponseContent.h"
#include "response/ResponseLists.h"
#include "response/ResponsePane.h"
#include "response/SocketLogView.h"
#include "response/TimingView.h"
#include "response/ViewParts.h"

#include "widgets/ElidedLabel.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/TabButton.h"

#include "support/TestHTTPServer.h"
#include "support/TestWebSocketServer.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

namespace vellumbry::app::testing {
namespace {

using SocketLogTests = ResponseFixture;
using HistoryDetailTests = ResponseFixture;

// The least a session needs to connect: a method and an address. Everything else keeps its
// default.
PreparedRequest to(const std::string& url)
{
    PreparedRequest request;
    request.method = "GET";
    request.url = url;
    return request;
}

// Collects the rows' accessible names in order. Each name holds the kind and the text together, so
// one comparison covers the content and the order of a whole log.
std::vector<QString> rowNames(const RowList& list)
{
    std::vector<QString> names;
    for (int index = 0; index < list.rowCount(); ++index)
        names.push_back(list.row(index).accessibleName);
    return names;
}

TEST_F(SocketLogTests, theLogFollowsTheSessionAndItsStatusBarTheStatusAlone)
{
    // The order of declaration matters: the view refers to the session and the session talks to
    // the server, so they must be destroyed in the reverse order.
    vellumbry::testing::TestWebSocketServer server;
    SocketSession session;
    SocketLogView view(*model, session);
    EXPECT_EQ(view.statusText(), "Not connected");
    ASSERT_EQ(view.shownBody(), SocketLogBody::empty);
    EXPECT_EQ(view.prompt()->title(), "Not Connected");
    EXPECT_EQ(view.prompt()->description(), "Connect (Ctrl+Return), then send messages from the left.");
    EXPECT_EQ(view.prompt()->actionButton()->text(), "Connect");
    EXPECT_FALSE(view.clearButton()->isEnabled());

    // Set without any connection, so the error page is seen to depend on the error alone. The
    // angle brackets have to arrive as plain characters and not be read as markup.
    session.setError("Couldn\u2019t connect: <refused>");
    ASSERT_EQ(view.shownBody(), SocketLogBody::error);
    EXPECT_EQ(view.errorView()->message(), "Couldn\u2019t connect: <refused>");
    // A socket error offers no file to choose again, so the button is not created at all.
    EXPECT_EQ(view.errorView()->chooseFileButton(), nullptr);

    session.connect(to(server.url()), false, nullptr);
    // Checked before waiting for anything: the status has to change at once, before the server has
    // answered.
    EXPECT_EQ(view.statusText(), "Connecting\u2026");
    ASSERT_TRUE(waitFor([&] { return view.statusText() == "Connected"; }));
    session.send("hello");
    // Three events are expected: the connection, the message sent and its echo.
    ASSERT_TRUE(waitFor([&] { return session.events().size() == 3; }));
    // With events and an error both, the log is shown.
    session.setError("Something else");
    ASSERT_EQ(view.shownBody(), SocketLogBody::log);
    // The text of the first row is taken from the row itself, because it differs from run to run;
    // only its prefix is really checked. The other two are compared in full.
    EXPECT_EQ(rowNames(*view.log()),
        (std::vector<QString> { "Connected: " + view.log()->row(0).copyText, "Sent: hello", "Received: hello" }));
    EXPECT_TRUE(view.clearButton()->isEnabled());
    SocketEventList* log = view.log();
    session.send("again");
    ASSERT_TRUE(waitFor([&] { return session.events().size() == 5; }));
    // New events must be added to the list already on show. The same pointer proves that the view
    // did not build a new one.
    EXPECT_EQ(view.log(), log);
    EXPECT_EQ(log->rowCount(), 5);

    // Clear empties the log: the error shows again; without it, the prompt; the status stays.
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(session.events().empty());
    EXPECT_EQ(view.shownBody(), SocketLogBody::error);
    EXPECT_FALSE(view.clearButton()->isEnabled());
    session.setError(std::nullopt);
    EXPECT_EQ(view.shownBody(), SocketLogBody::empty);
    EXPECT_EQ(view.statusText(), "Connected");

    session.close();
    ASSERT_TRUE(waitFor([&] { return view.statusText() == "Closed"; }));
}

// Makes an entry whose outcome is set by the status and error alone. Headers and body are filled
// in even when both are missing, so the cases where nothing came back also show that a stored body
// does not count as a response.
HistoryEntry entry(std::optional<int> status, std::optional<std::string> error, RequestKind kind = RequestKind::http)
{
    HistoryEntry made;
    made.request = APIRequest("a.yml", "List users", kind, "post", "https://example.com");
    made.url = "https://example.com/users";
    made.status = status;
    made.error = std::move(error);
    made.duration = 1.25;
    made.responseHeaders = { { "Content-Type", "application/json" } };
    made.responseBody = R"({"ok":true})";
    return made;
}

TEST_F(HistoryDetailTests, showsTheStoredResponseTheErrorOrThatNothingCameBack)
{
    struct Case {
        const char* name;
        HistoryEntry entry;
        QString shows;
    };
    const std::vector<Case> cases {
        { "response", entry(200, std::nullopt), "response" },
        { "failed send", entry(std::nullopt, "The server went away."), "error: The server went away." },
        { "http without either", entry(std::nullopt, std::nullopt), "nothing: Nothing came back." },
        { "websocket", entry(std::nullopt, std::nullopt, RequestKind::websocket), "nothing: A WebSocket connection." },
    };
    for (const Case& expected : cases) {
        HistoryDetail detail(*model, expected.entry);
        QString shows;
        // Reads whichever part the detail has built, in the order response, error, panel. A panel
        // with any title but "No Response" yields the bare title, which lacks the "nothing: "
        // prefix and so fails the comparison.
        if (detail.responseContent())
            shows = "response";
        else if (detail.errorView())
            shows = "error: " + detail.errorView()->message();
        else if (detail.nothingPanel())
            shows = detail.nothingPanel()->title() == "No Response" ? "nothing: " + detail.nothingPanel()->description()
                                                                    : detail.nothingPanel()->title();
        EXPECT_EQ(shows, expected.shows) << expected.name;
        // The button has to be there for every outcome, since the request can be opened even if
        // nothing came back.
        EXPECT_EQ(detail.openRequestButton()->text(), "Open Request");
    }
}

TEST_F(HistoryDetailTests, aStoredResponseIsShownAsALiveOneWithOnlyWhatTheHistoryKept)
{
    HistoryEntry stored = entry(201, std::nullopt);
    stored.truncated = true;
    stored.collectionName = "Shop";
    stored.environmentName = "Staging";
    // 400 letters are far more than a window 700 wide can show on one line, so the label is forced
    // to shorten the URL.
    stored.url = "https://example.com/" + std::string(400, 'p') + "/end";
    QMainWindow window;
    window.setWindowTitle("Vellumbry");
    // Created with new because the window takes ownership as soon as it becomes the central
    // widget. The test deletes it itself at the end to watch the title change back.
    auto* detail = new HistoryDetail(*model, stored);
    window.setCentralWidget(detail);
    window.resize(700, 500);
    window.show();
    // The detail sets the title of the window it is in to the request's name; the title given
    // above must return once it is gone.
    EXPECT_EQ(window.windowTitle(), "List users");

    EXPECT_EQ(detail->methodLabel()->text(), "POST");
    EXPECT_TRUE(detail->contextLine()->text().endsWith(" \u00B7 Shop \u00B7 Staging"));
    // The long URL stays on one line, shortened in the middle, and copies whole.
    EXPECT_NE(detail->urlLabel()->text(), detail->urlLabel()->fullText());
    EXPECT_TRUE(detail->urlLabel()->text().contains(QChar(0x2026)));
    EXPECT_TRUE(detail->urlLabel()->text().endsWith("/end"));
    detail->urlLabel()->copy();
    EXPECT_EQ(harness.desktop->copied, std::vector<std::string> { stored.url });

    ResponseContent* content = detail->responseContent();
    ASSERT_NE(content, nullptr);
    // Follows from the truncated flag set above, not from the size of the body, which is tiny
    // here.
    EXPECT_EQ(content->errorLine()->text(), "Only the first 256 KB of the body is kept in history.");
    EXPECT_EQ(content->unresolvedNote(), nullptr);
    EXPECT_EQ(
        content->tabs(), (std::vector<ResponseTab> { ResponseTab::body, ResponseTab::headers, ResponseTab::timing }));
    content->select(ResponseTab::timing);
    auto* timing = qobject_cast<TimingView*>(content->tabView());
    ASSERT_NE(timing, nullptr);
    EXPECT_TRUE(timing->chart().phases.empty());
    std::vector<QString> facts;
    // Gathers every label in the view, so a fact that the history never kept would show up as an
    // extra entry and fail the test.
    for (const QLabel* label : timing->findChildren<QLabel*>())
        facts.push_back(label->text());
    // The 1.25 s is the entry's duration, and the 11 bytes are the length of the stored body
    // {"ok":true}.
    EXPECT_EQ(facts, (std::vector<QString> { "Total", "1.25 s", "Body", "11 bytes" }));

    // Open Request: the collection that still holds the request selects it.
    stored.collectionName = "API";
    HistoryDetail reopen(*model, stored);
    // Starts from the history side, so that the switch to the collections after the click can be
    // seen.
    model->setSidebarMode(SidebarMode::history);
    reopen.openRequestButton()->click();
    ASSERT_TRUE(model->selection().has_value());
    EXPECT_EQ(model->selection()->item, "request:a.yml");
    EXPECT_EQ(model->sidebarMode(), SidebarMode::collections);

    // Taken away from the window, as the detail area takes its pages away, it gives the title back.
    detail->hide();
    // Deleting the central widget directly is allowed: Qt removes it from its window, which will
    // not delete it a second time.
    delete detail;
    EXPECT_EQ(window.windowTitle(), "Vellumbry");
}

// A collection whose request reaches a keep-alive server on the loopback.
struct TimingTests : ResponseFixture {
    vellumbry::testing::TestHTTPServer server { [](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"a":[1,2]})");
    } };
    // Runs after the server member is constructed, so its address is already known when the
    // collection is opened.
    void SetUp() override { open(server.url("/json")); }
};

TEST_F(TimingTests, theWaterfallDrawsTheMeasuredPhasesAndAReusedConnectionHasNoConnectingBars)
{
    // Chosen before the first send so that the response comes up with the timing view as its tab;
    // the cast below relies on it.
    model->setResponseTab(ResponseTab::timing);
    ResponsePane pane(*model, *workspace, "a.yml");
    std::vector<std::vector<QString>> phases;
    for (int send = 0; send < 2; ++send) {
        model->send("a.yml", *workspace);
        // The pane and the run state are separate, so both must say the send is over before the
        // timing is read or the next send starts.
        ASSERT_TRUE(waitFor([&] { return pane.shownContent() == PaneContent::response && !state().running; }));
        // Fetched again on each pass, since the view from the previous response need not be the
        // one shown now.
        auto* timing = qobject_cast<TimingView*>(pane.responseContent()->tabView());
        ASSERT_NE(timing, nullptr);
        std::vector<QString> labels;
        double end = 0;
        for (const TimingChart::Phase& phase : timing->chart().phases) {
            labels.push_back(phase.label);
            // The phases must follow one another without gap or overlap: each starts where the sum
            // of the earlier ones ends, the first at 0.
            EXPECT_DOUBLE_EQ(phase.start, end);
            end += phase.seconds;
        }
        // The scale is the longer of the total and the phases' sum, so the last bar can at most
        // reach the right edge.
        EXPECT_LE(end, timing->chart().scale);
        phases.push_back(labels);
    }
    // One accepted connection for two sends proves that the second really reused it; otherwise the
    // shorter list of phases below would prove nothing.
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_EQ(phases[0], (std::vector<QString> { "DNS", "Connect", "Send", "Wait", "Download" }));
    EXPECT_EQ(phases[1], (std::vector<QString> { "Send", "Wait", "Download" }));
}

} // namespace
} // namespace vellumbry::app::testing
