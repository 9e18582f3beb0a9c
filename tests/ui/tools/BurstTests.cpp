// The Quick Load Burst sheet, offscreen: its texts, the question asked before a burst, a burst
// against a local counting server, its report on the clipboard, and cancelling.

#include "tools/burst/BurstProgress.h"
#include "tools/burst/BurstResultsPanel.h"
#include "tools/burst/BurstTexts.h"
#include "tools/burst/BurstView.h"

#include "widgets/ElidedLabel.h"

#include "transport/HTTPResponse.h"

#include "app/AppFakes.h"
#include "support/LocalHTTPServer.h"
#include "support/WaitFor.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::LocalHTTPServer;

TEST(BurstTexts, theQuestionNamesTheHostAndSaysWhoseServerItIs)
{
    const std::string local = "This is a server on this computer or your network.";
    const std::string internet = " is on the internet. Only go on if it\u2019s your server or you have permission to "
                                 "test it.";
    struct Case {
        const char* url;
        const char* title;
        std::string warning;
    };
    // The local rows cover loopback, a .local name, a name without dots and private IPv4. The
    // internet rows also pin the port rule: a port is named unless it is the scheme's default, so
    // 443 vanishes under https but stays under http.
    const Case cases[] = {
        { "http://localhost:8080/items", "Send 50 requests to localhost:8080?", local },
        { "http://127.0.0.1/", "Send 50 requests to 127.0.0.1?", local },
        { "https://printer.local/status", "Send 50 requests to printer.local?", local },
        { "http://intranet/", "Send 50 requests to intranet?", local },
        { "http://192.168.1.20:3000/", "Send 50 requests to 192.168.1.20:3000?", local },
        { "http://[::1]:9000/", "Send 50 requests to [::1]:9000?", local },
        { "https://api.example.com:443/v1", "Send 50 requests to api.example.com?", "api.example.com" + internet },
        { "http://api.example.com:80/v1", "Send 50 requests to api.example.com?", "api.example.com" + internet },
        { "http://api.example.com:443/v1", "Send 50 requests to api.example.com:443?",
            "api.example.com:443" + internet },
        { "https://api.example.com:8080/v1", "Send 50 requests to api.example.com:8080?",
            "api.example.com:8080" + internet },
        // Names only the wider local test accepts still get the internet warning.
        { "http://shop.test/", "Send 50 requests to shop.test?", "shop.test" + internet },
        { "http://10.0.0.1.example.com/", "Send 50 requests to 10.0.0.1.example.com?",
            "10.0.0.1.example.com" + internet },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BurstTexts::confirmTitle(50, c.url), c.title) << c.url;
        EXPECT_EQ(BurstTexts::hostWarning(c.url), c.warning) << c.url;
    }
    // The URL appears as it was given, with %20 still encoded, while the warning behind it names
    // the host alone.
    EXPECT_EQ(BurstTexts::confirmMessage("POST", "https://api.example.com/v1/orders?q=a%20b", 7),
        "POST https://api.example.com/v1/orders?q=a%20b, 7 at a time. api.example.com" + internet);
}

TEST(BurstTexts, theSlidersStandForTheLimitsTheBurstApplies)
{
    // The first number is the count of requests, the second how many run at a time. The second
    // never exceeds the first, so 10 and 20 become 10 and 10.
    EXPECT_EQ(BurstTexts::clamped(50, 5), (Burst::Bounds { 50, 5 }));
    EXPECT_EQ(BurstTexts::clamped(10, 20), (Burst::Bounds { 10, 10 }));
    // Fractions are cut, not rounded: 499.9 gives 499. Values under the minimum are raised
    // instead, 9.99 to 10 requests and 0.5 to 1 at a time.
    EXPECT_EQ(BurstTexts::clamped(499.9, 20.9), (Burst::Bounds { 499, 20 }));
    EXPECT_EQ(BurstTexts::clamped(9.99, 0.5), (Burst::Bounds { 10, 1 }));
    // Not-a-number falls to the lowest count, 10, and the huge second value is then held to that
    // count.
    EXPECT_EQ(BurstTexts::clamped(std::nan(""), 1e300), (Burst::Bounds { 10, 10 }));
}

BurstSummary summaryOf(std::vector<BurstSample> samples, int requested, int concurrency, double elapsed)
{
    BurstSummary summary;
    summary.requested = requested;
    summary.concurrency = concurrency;
    summary.samples = std::move(samples);
    summary.elapsed = elapsed;
    // Worked out from the filled summary, so the samples have to be in place first: two samples
    // for ten requested come out as cancelled.
    summary.cancelled = summary.sentCount() < requested;
    return summary;
}

TEST(BurstResultsPanel, showsTheStatisticsAndOneRowPerStatusAndFailure)
{
    BurstResultsPanel panel;
    // The four answers took 10, 20, 30 and 1500 ms, so the median is (20 + 30) / 2 = 25 ms. The
    // send that timed out after 2.0 s stays out of the times, or the slowest would read 2.00 s,
    // but it counts in the rate: 5 / 2.5 = 2.0.
    panel.show(summaryOf({ { 200, {}, 0.010 }, { 200, {}, 0.030 }, { 399, {}, 0.020 }, { 400, {}, 1.5 },
                             { {}, "The request timed out.", 2.0 } },
        5, 2, 2.5));
    EXPECT_EQ(panel.headline()->text(), QStringLiteral("5 of 5 requests, 2 at a time"));
    EXPECT_EQ(panel.cellValue(QStringLiteral("Median")), QStringLiteral("25 ms"));
    EXPECT_EQ(panel.cellValue(QStringLiteral("95th percentile")), QStringLiteral("1.50 s"));
    EXPECT_EQ(panel.cellValue(QStringLiteral("Fastest")), QStringLiteral("10 ms"));
    EXPECT_EQ(panel.cellValue(QStringLiteral("Slowest")), QStringLiteral("1.50 s"));
    EXPECT_EQ(panel.rateLine()->text(), QStringLiteral("2.0 requests a second over 2.50 s"));
    EXPECT_FALSE(panel.rateLine()->isHidden());
    // The two 200 answers share one row, and the row without an answer comes after the statuses.
    // The text for 399 is asked of HTTPResponse, as that code has no standard name.
    EXPECT_EQ(panel.rows().join(QStringLiteral(" | ")).toStdString(),
        "200 OK, 2 | 399 " + HTTPResponse::statusTextFor(399)
            + ", 1 | 400 Bad Request, 1 | No answer: The request timed "
              "out., 1");
    // Below 400 an answer is a success, from 400 on a failure.
    const auto symbols = panel.findChildren<QLabel*>(QRegularExpression(QStringLiteral("^(checkmark|xmark)")));
    QStringList names;
    for (const QLabel* symbol : symbols)
        names << symbol->objectName();
    // One symbol belongs to each status row, in row order: 200, 399, 400. The row without an
    // answer adds none whose name matches the pattern.
    EXPECT_EQ(names,
        (QStringList {
            QStringLiteral("checkmark.circle"), QStringLiteral("checkmark.circle"), QStringLiteral("xmark.octagon") }));

    // Every send failed: dashes in every cell, the rate still shown, only "No answer" rows; and
    // nothing is left of the run shown before.
    panel.show(
        summaryOf({ { {}, "Couldn\u2019t connect.", 0.001 }, { {}, "Couldn\u2019t connect.", 0.001 } }, 10, 2, 0.5));
    EXPECT_EQ(panel.headline()->text(), QStringLiteral("2 of 10 requests, 2 at a time (cancelled)"));
    for (const char* caption : { "Median", "95th percentile", "Fastest", "Slowest" })
        EXPECT_EQ(panel.cellValue(QString::fromUtf8(caption)), QStringLiteral("\u2014")) << caption;
    // Failed sends count here too: 2 in 0.50 s make 4.0 a second.
    EXPECT_EQ(panel.rateLine()->text(), QStringLiteral("4.0 requests a second over 0.50 s"));
    EXPECT_EQ(panel.rows().join(QStringLiteral(" | ")).toStdString(), "No answer: Couldn\u2019t connect., 2");
}

TEST(BurstProgress, showsTheLargestCountSoFarAndNeverLeavesTheLastOneBehind)
{
    QObject receiver;
    const auto mailbox = std::make_shared<Mailbox>(&receiver);
    std::vector<int> shown;
    const auto progress
        = std::make_shared<BurstProgress>(mailbox, &receiver, [&](int count) { shown.push_back(count); });
    // Sends finish on the client's thread, not always in the order of their counts.
    std::thread client([&] {
        // The largest count, 6, is followed by 5 and 4, so showing simply the latest report would
        // end on 4.
        for (const int count : { 1, 3, 2, 6, 5, 4 })
            progress->report(count);
    });
    // All six reports are made before this thread runs its event loop again, which is what lets
    // them be merged into so few updates.
    client.join();
    EXPECT_TRUE(waitFor([&] { return !shown.empty() && shown.back() == 6; }));
    // A count that went backwards on screen would break the order here.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // Reports that come within one pause are shown as one.
    EXPECT_LE(shown.size(), 2u);
    // The callback writes to `shown` by reference, so the mailbox is closed while that vector
    // still exists.
    mailbox->close();
}

// Counts the requests that reach it; with `hold` set, each waits until released.
class CountingServer {
public:
    // Members are built in the order they are declared, so the handler finds the mutex, the flag
    // and the counter ready even if a request comes in as soon as the server starts.
    explicit CountingServer(bool hold = false)
        : hold_(hold)
        , server_([this](const LocalHTTPServer::Request&) {
            std::unique_lock lock(mutex_);
            // Counted before the wait, so a test can see a request arrive while its answer is
            // still held back.
            ++arrived_;
            changed_.notify_all();
            // Waiting gives up the mutex, so further requests can be counted meanwhile. Without
            // hold the condition is true at once; with it, the 20 seconds keep a test that never
            // releases from blocking the handler for good.
            changed_.wait_for(lock, 20s, [this] { return !hold_; });
            return LocalHTTPServer::Response { 200, {}, "ok" };
        })
    {
    }
    // Runs before the members are destroyed, so handlers still waiting can finish before the
    // server goes.
    ~CountingServer() { release(); }

    std::string url() const { return server_.url("/ping"); }
    std::uint16_t port() const { return server_.port(); }
    int arrived() const
    {
        const std::lock_guard lock(mutex_);
        return arrived_;
    }
    void release()
    {
        // The flag changes under the mutex, so a handler between its check and its sleep can't
        // miss the signal. There is no way back: later requests are answered without waiting.
        const std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_; // guards arrived_ and hold_
    std::condition_variable changed_; // signalled when either changes
    bool hold_;
    int arrived_ = 0;
    LocalHTTPServer server_; // last: its threads go before what they use
};

// A model with fakes around it, one collection of the given requests, and the sheet shown in a
// dialog the way the main window shows sheets.
class BurstSheet : public ::testing::Test {
protected:
    void SetUp() override { model = harness.start(); }
    void TearDown() override
    {
        // The sheet was given references to the model and the workspace, so it goes before the
        // model. If a test has already deleted the dialog, the pointer is null and this does
        // nothing.
        delete dialog;
        model.reset();
    }

    // Opens a collection of these requests (id → URL).
    void open(const std::vector<std::pair<std::string, std::string>>& requests)
    {
        const std::filesystem::path folder = harness.home / "Shop";
        makeCollection(folder, "Shop", requests);
        workspace = model->openCollection(folder, false);
        ASSERT_NE(workspace, nullptr);
    }

    BurstView* show(const std::string& url)
    {
        open({ { "api/ping.yml", url } });
        return showSheet("api/ping.yml");
    }

    BurstView* showSheet(const std::string& id)
    {
        // A test may show several sheets in turn. The view is a child of the dialog, so a pointer
        // from an earlier call is dead after this line.
        delete dialog;
        dialog = new QDialog;
        auto* layout = new QVBoxLayout(dialog);
        auto* view = new BurstView(
            *model, *workspace, id, [this] { dialog->accept(); }, dialog);
        layout->addWidget(view);
        // Shown without exec(), which would block here; settling then lets the show events be
        // handled before the test looks at the widgets.
        dialog->show();
        settle();
        return view;
    }

    // Presses "Start…" and waits for the question, or for the reason there is none.
    static QMessageBox* startAndWaitForQuestion(BurstView& view)
    {
        view.startButton()->click();
        // The question doesn't have to be there when the click returns. A null result means that
        // an error was set or the 20 seconds ran out, so callers look at error() to tell which.
        waitFor([&] { return view.confirmation() != nullptr || view.error(); }, 20s);
        return view.confirmation();
    }

    static void answer(QMessageBox& box, const QString& button)
    {
        // The button is found by its exact text, so a wrong count in "Send 20 Requests" fails the
        // test as well. The loop ends with the click, as that may close the box and take its
        // buttons along.
        for (QAbstractButton* candidate : box.buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << button.toStdString();
    }

    AppHarness harness;
    std::unique_ptr<AppModel> model;
    Workspace* workspace = nullptr;
    // Becomes null when the dialog is deleted, which lets tests check whether it still exists.
    QPointer<QDialog> dialog;
};

TEST_F(BurstSheet, opensWithTheDefaultsAndTheStoredRequest)
{
    BurstView* view = show("http://127.0.0.1:1/items/{{id}}");
    // The line shows the URL as stored, with the {{id}} variable not filled in.
    EXPECT_EQ(view->requestLine()->text(), QStringLiteral("GET http://127.0.0.1:1/items/{{id}}"));
    EXPECT_EQ(view->countValue()->text(), QStringLiteral("50"));
    EXPECT_EQ(view->concurrencyValue()->text(), QStringLiteral("5"));
    EXPECT_EQ(view->startButton()->text(), QStringLiteral("Start\u2026"));
    EXPECT_TRUE(view->startButton()->isEnabled());
    EXPECT_TRUE(view->progressBar()->isHidden());
    EXPECT_TRUE(view->results()->isHidden());
    EXPECT_TRUE(view->copyButton()->isHidden());
    EXPECT_TRUE(view->cancelButton()->isHidden());

    // At their ends the sliders say what the burst will do: never more at a time than requests.
    view->countSlider()->setValue(0);
    view->concurrencySlider()->setValue(20);
    EXPECT_EQ(view->countValue()->text(), QStringLiteral("10"));
    EXPECT_EQ(view->concurrencyValue()->text(), QStringLiteral("10"));
    // The count moves in steps of ten.
    view->countSlider()->setValue(237);
    // 237 goes to the nearest ten, and the slider itself moves there, not only the label beside
    // it.
    EXPECT_EQ(view->countSlider()->value(), 240);
    EXPECT_EQ(view->countValue()->text(), QStringLiteral("240"));
}

TEST_F(BurstSheet, aRequestThatLeavesTheCollectionCanNoLongerBeStarted)
{
    BurstView* view = show("http://127.0.0.1:1/items");
    // This is a copy: removing the request from it changes nothing in the workspace until
    // setCollection hands it back.
    APICollection collection = workspace->collection();
    collection.remove("request:api/ping.yml");
    workspace->setCollection(collection);
    EXPECT_TRUE(view->requestLine()->isHidden());
    EXPECT_FALSE(view->startButton()->isEnabled());
    // A disabled button takes no clicks, so the step is called directly to show that it refuses by
    // itself too. Settling gives a question that shouldn't come the time to appear.
    view->prepare();
    settle();
    EXPECT_EQ(view->confirmation(), nullptr);
    EXPECT_FALSE(view->error());
}

TEST_F(BurstSheet, onlyHTTPAndHTTPSRequestsReachTheQuestion)
{
    const std::string onlyHTTP = "Quick Load Burst sends HTTP and HTTPS requests only.";
    struct Case {
        std::string id, url, error;
    };
    const Case cases[] = {
        { "api/ws.yml", "ws://127.0.0.1:1/socket", onlyHTTP },
        { "api/wss.yml", "wss://127.0.0.1:1/socket", onlyHTTP },
        // The builder itself refuses other schemes, in its own words.
        { "api/ftp.yml", "ftp://127.0.0.1/file",
            "\u201cftp://127.0.0.1/file\u201d isn\u2019t a URL Vellumbry can send to." },
    };
    std::vector<std::pair<std::string, std::string>> requests;
    for (const Case& c : cases)
        requests.emplace_back(c.id, c.url);
    open(requests);
    for (const Case& c : cases) {
        // A new sheet for each row, so no error is left over from the row before.
        BurstView* view = showSheet(c.id);
        EXPECT_EQ(startAndWaitForQuestion(*view), nullptr) << c.url;
        // A null question alone could also be a timeout; the exact error text proves the request
        // was refused.
        EXPECT_EQ(view->error(), c.error) << c.url;
        EXPECT_FALSE(view->errorLabel()->isHidden());
        EXPECT_EQ(view->errorLabel()->text().toStdString(), c.error);
        EXPECT_FALSE(view->isRunning());
    }
}

TEST_F(BurstSheet, aBurstOfTwentyAtFiveReachesTheServerTwentyTimesAndCopiesItsReport)
{
    CountingServer server;
    BurstView* view = show(server.url());
    view->countSlider()->setValue(20);
    view->concurrencySlider()->setValue(5);
    QMessageBox* question = startAndWaitForQuestion(*view);
    ASSERT_NE(question, nullptr) << view->error().value_or("");
    // The port is known only once the server runs, so the expected texts are put together here.
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(question->text().toStdString(), "Send 20 requests to " + host + "?");
    EXPECT_EQ(question->informativeText().toStdString(),
        "GET " + server.url() + ", 5 at a time. This is a server on this computer or your network.");
    EXPECT_EQ(server.arrived(), 0); // nothing goes out before the answer

    answer(*question, QStringLiteral("Send 20 Requests"));
    // The summary marks the end of the burst. Stopping the test here if it is missing matters, as
    // the lines below dereference it.
    ASSERT_TRUE(waitFor([&] { return view->summary().has_value(); }, 30s));
    // Exactly twenty: no extra request to try the server first, and none sent twice.
    EXPECT_EQ(server.arrived(), 20);
    EXPECT_FALSE(view->isRunning());
    EXPECT_EQ(view->results()->headline()->text(), QStringLiteral("20 of 20 requests, 5 at a time"));
    EXPECT_EQ(view->results()->rows(), QStringList { QStringLiteral("200 OK, 20") });
    EXPECT_EQ(view->startButton()->text(), QStringLiteral("Run Again\u2026"));
    EXPECT_FALSE(view->copyButton()->isHidden());
    EXPECT_TRUE(view->progressBar()->isHidden());
    EXPECT_TRUE(view->countSlider()->isEnabled());

    view->copyButton()->click();
    ASSERT_EQ(harness.desktop->copied.size(), 1u);
    const std::string& copied = harness.desktop->copied.front();
    EXPECT_EQ(copied, view->summary()->report());
    // The times differ from run to run, so only the text before the first time and the last line
    // are compared literally.
    EXPECT_TRUE(copied.starts_with("Quick Load Burst: 20 of 20 requests, 5 at a time\nMedian ")) << copied;
    EXPECT_TRUE(copied.ends_with("\n200 OK: 20")) << copied;

    // Run Again… and then Cancel in the question: nothing is sent, the last results stay.
    const BurstSummary before = *view->summary();
    question = startAndWaitForQuestion(*view);
    ASSERT_NE(question, nullptr);
    answer(*question, QStringLiteral("Cancel"));
    // Gives a burst started by mistake time to reach the server before the counts are compared.
    settle();
    EXPECT_EQ(view->confirmation(), nullptr);
    EXPECT_EQ(view->summary(), before);
    EXPECT_EQ(server.arrived(), 20);
}

TEST_F(BurstSheet, cancelStopsSendingAtOnceAndEscapeDoesNotCloseARunningSheet)
{
    CountingServer server(true);
    BurstView* view = show(server.url());
    QMessageBox* question = startAndWaitForQuestion(*view);
    ASSERT_NE(question, nullptr) << view->error().value_or("");
    answer(*question, QStringLiteral("Send 50 Requests"));
    // Five is the default number at a time. The server answers none of them yet, so no place frees
    // up for a sixth.
    ASSERT_TRUE(waitFor([&] { return server.arrived() == 5; }, 20s));
    EXPECT_TRUE(view->isRunning());
    EXPECT_TRUE(view->startButton()->isHidden());
    EXPECT_TRUE(view->doneButton()->isHidden());
    EXPECT_FALSE(view->cancelButton()->isHidden());
    EXPECT_FALSE(view->countSlider()->isEnabled());
    EXPECT_FALSE(view->progressBar()->isHidden());
    // The bar counts finished requests, so it stays at 0 although five have reached the server.
    EXPECT_EQ(view->progressBar()->text(), QStringLiteral("0 of 50 done"));

    // The keys go to the sheet, as they would once the question closed.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // A key the slider doesn't use passes up to its parents, and a QDialog closes on Escape by
    // default; the sheet has to stop that while it runs.
    QTest::keyClick(view->countSlider(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(view->isRunning());

    QTest::keyClick(view->countSlider(), Qt::Key_Period, Qt::ControlModifier);
    // The five requests haven't been released yet, so the summary has to come without waiting for
    // their answers.
    ASSERT_TRUE(waitFor([&] { return view->summary().has_value(); }, 20s));
    EXPECT_TRUE(view->summary()->cancelled);
    EXPECT_TRUE(view->results()->headline()->text().endsWith(QStringLiteral(" (cancelled)")))
        << view->results()->headline()->text().toStdString();
    // The five in flight were the last: none started after the cancel.
    server.release();
    // With the answers out, places are free again; a burst still sending would reach the server
    // within this time.
    settle(100ms);
    EXPECT_EQ(server.arrived(), 5);

    // Idle again, Escape closes the sheet as Done does.
    QTest::keyClick(view->countSlider(), Qt::Key_Escape);
    settle();
    // Either a deleted or a hidden dialog counts as closed.
    EXPECT_FALSE(dialog && dialog->isVisible());
}

TEST_F(BurstSheet, closingTheSheetCancelsARunningBurst)
{
    CountingServer server(true);
    BurstView* view = show(server.url());
    QMessageBox* question = startAndWaitForQuestion(*view);
    ASSERT_NE(question, nullptr) << view->error().value_or("");
    answer(*question, QStringLiteral("Send 50 Requests"));
    ASSERT_TRUE(waitFor([&] { return server.arrived() == 5; }, 20s));
    dialog->close();
    // The view is destroyed while its five requests are still held. Releasing them only afterwards
    // makes sure no place frees up before the sheet is gone.
    delete dialog;
    server.release();
    // The model's workers end with the burst: it stopped with the five in flight.
    model.reset();
    EXPECT_EQ(server.arrived(), 5);
}

} // namespace
} // namespace vellumbry::app::testing
