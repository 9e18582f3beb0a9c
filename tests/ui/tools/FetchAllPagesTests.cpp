// The Fetch All Pages sheet offscreen, against local servers the tests start on 127.0.0.1: the
// form for each page mode, a run's progress, waits and stops, cancelling, and the export.

#include "tools/paging/PaginationForm.h"
#include "tools/paging/PaginationProgress.h"
#include "tools/paging/PaginationView.h"

#include "app/AppFakes.h"
#include "support/LocalHTTPServer.h"
#include "support/TestHTTPServer.h"
#include "support/WaitFor.h"

#include "base/AtomicFile.h"
#include "model/Tree.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace vellumbry::app {
namespace {

using namespace std::chrono_literals;
using testing::waitFor;
using vellumbry::testing::LocalHTTPServer;
using Response = LocalHTTPServer::Response;

// The query item of a target, or empty.
std::string queryItem(const std::string& target, const std::string& name)
{
    const std::size_t question = target.find('?');
    if (question == std::string::npos)
        return {};
    // The leading "&" lets the first item match like every later one, and it keeps a name from
    // matching the tail of a longer one: "p" is not found in "&page=2" nor in "&top=1". The value
    // comes back as it was sent, without percent-decoding.
    std::string query = "&" + target.substr(question + 1);
    const std::size_t at = query.find("&" + name + "=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + name.size() + 2;
    // For "/cursor?cursor=c2" the match is at 0 and the value starts at 0 + 6 + 2 = 8, past "&",
    // the name and "=". With no further "&", find gives npos and the count is huge, which substr
    // cuts to the end of the string.
    return query.substr(start, query.find('&', start) - start);
}

// A JSON array of count objects whose ids run up from first: (10, 2) gives [{"id":10},{"id":11}],
// and a count of 0 gives [], which stands for the empty last page.
std::string itemsJSON(int first, int count)
{
    std::string items;
    for (int index = first; index < first + count; ++index)
        items += (items.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(index) + "}";
    return "[" + items + "]";
}

// A server that pages five ways over the same items: three pages by Link header, next URL or
// cursor, and by page number or offset until a short or empty page. It keeps the targets asked.
class PagedServer {
public:
    // The handler captures this, so a PagedServer has to stay where it was built for as long as
    // requests can arrive.
    PagedServer()
        : server_([this](const LocalHTTPServer::Request& request) { return answer(request); })
    {
    }

    std::string url(const std::string& path) const { return server_.url(path); }
    // Returns a copy made under the lock, so a test can compare the list while connection threads
    // may still add to it.
    std::vector<std::string> targets() const
    {
        const std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    Response answer(const LocalHTTPServer::Request& request)
    {
        {
            // The lock covers only the append, in its own block, and is released before the answer
            // is built. The target is noted before its path is looked at, so a request that ends
            // in 404 is kept too.
            const std::lock_guard lock(mutex_);
            targets_.push_back(request.target);
        }
        const std::string& target = request.target;
        const std::string path = target.substr(0, target.find('?'));
        Response response;
        response.headers = { { "Content-Type", "application/json" } };
        if (path == "/link") {
            // A target without "p" gives an empty string, which atoi turns into 0 and max raises
            // to 1. So "/link" is page 1, with ids 10 and 11.
            const int page = std::max(1, std::atoi(queryItem(target, "p").c_str()));
            if (page < 3)
                response.headers.emplace_back(
                    "Link", "<" + url("/link?p=" + std::to_string(page + 1)) + ">; rel=\"next\"");
            response.body = R"({"data":)" + itemsJSON(page * 10, 2) + "}";
        } else if (path == "/next") {
            const int page = std::max(1, std::atoi(queryItem(target, "p").c_str()));
            // The next URL is a path without a host, so the run has to resolve it against the
            // request's own URL. Page 3 carries a JSON null instead, which ends the chain.
            const std::string next = page < 3 ? "\"/next?p=" + std::to_string(page + 1) + "\"" : "null";
            response.body = R"({"data":)" + itemsJSON(page * 10, 2) + R"(,"links":{"next":)" + next + "}}";
        } else if (path == "/cursor") {
            const std::string cursor = queryItem(target, "cursor");
            // No cursor is page 1, "c2" is page 2 and any other cursor is page 3. The last page
            // sends an empty string as its next cursor, so this mode ends in another way than the
            // null of /next.
            const int page = cursor.empty() ? 1 : cursor == "c2" ? 2 : 3;
            const std::string next = page < 3 ? "\"c" + std::to_string(page + 1) + "\"" : "\"\"";
            response.body = R"({"data":)" + itemsJSON(page * 10, 2) + R"(,"meta":{"next_cursor":)" + next + "}}";
        } else if (path == "/pages") {
            const int page = std::atoi(queryItem(target, "page").c_str());
            // Pages 1 and 2 hold two items and page 3 none, so a run sees three pages but 2 + 2 +
            // 0 = 4 items. The empty page is fetched and counted, since nothing before it tells
            // that page 2 was the last.
            response.body = R"({"data":)" + itemsJSON(page * 10, page < 3 ? 2 : 0) + "}";
        } else if (path == "/offset") {
            const int offset = std::atoi(queryItem(target, "offset").c_str());
            // Offsets 0 and 10 give ten items each and offset 20 gives five, 25 in all. The last
            // page is recognised by being shorter than the page size, so the form has to ask with
            // a size of 10.
            response.body = R"({"data":)" + itemsJSON(offset, offset < 20 ? 10 : 5) + "}";
        } else {
            response.status = 404;
        }
        return response;
    }

    mutable std::mutex mutex_; // guards targets_, filled on the server's connection threads
    std::vector<std::string> targets_;
    // Declared last so that it is built after mutex_ and targets_, which its handler uses, and
    // destroyed before them.
    LocalHTTPServer server_;
};

// The app model with fakes around it, one collection with one request, and the sheet shown in a
// dialog the way the main window shows sheets.
class FetchAllPages : public ::testing::Test {
protected:
    void SetUp() override { model = harness.start(); }
    void TearDown() override
    {
        // The dialog goes first because the view inside it was given references to the model and
        // the workspace. A test may have deleted the dialog already; the QPointer is then null and
        // the delete does nothing.
        delete dialog;
        model.reset();
    }

    // Builds a new sheet on each call, but the collection only on the first. A later call in the
    // same test ignores its url and uses the workspace that is already open; a test that wants
    // another URL updates the request instead.
    PaginationView* open(const std::string& url, const std::string& requestID = "items.yml")
    {
        if (!workspace) {
            const auto folder = harness.home / "Shop";
            testing::makeCollection(folder, "Shop", { { "items.yml", url } });
            workspace = model->openCollection(folder, false);
            EXPECT_NE(workspace, nullptr);
        }
        dialog = new QDialog;
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        // The dismiss callback holds its own guarded pointer, not the member: the member can be
        // set to a newer dialog by another open(), and the guard turns null if this dialog is
        // deleted before the callback runs.
        QPointer<QDialog> guarded(dialog);
        auto* view = new PaginationView(
            *model, *workspace, requestID, harness.dialogs,
            [this, guarded] {
                ++dismissed;
                if (guarded)
                    guarded->accept();
            },
            dialog);
        layout->addWidget(view);
        dialog->show();
        testing::settle();
        return view;
    }

    template <class Widget> Widget* part(PaginationView* view, const char* name)
    {
        auto* found = view->findChild<Widget*>(QString::fromLatin1(name));
        // An EXPECT, because gtest's fatal ASSERT macros return without a value and so do not
        // compile in a function that returns one. The name is printed so that a failure tells
        // which object name is missing.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void chooseMode(PaginationView* view, PageMode mode)
    {
        // The enum value is used as the row, so the rows of the combo box have to stand in the
        // order of PageMode.
        part<QComboBox>(view, "mode")->setCurrentIndex(static_cast<int>(mode));
    }

    // Clears the field and then sends real key events, so the sheet sees edits as from a user,
    // where setText would not emit textEdited. An empty text just leaves the field cleared.
    void type(PaginationView* view, const char* field, const QString& text)
    {
        QLineEdit* edit = part<QLineEdit>(view, field);
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }

    // Presses Fetch and waits for the run to end.
    bool fetch(PaginationView* view)
    {
        part<QPushButton>(view, "fetch")->click();
        // Being idle is not enough, since both flags are also false before a run starts; the wait
        // needs a result or an error as well. A request refused before any send therefore counts
        // as ended too, and callers check which of the two they got.
        return waitFor(
            [&] { return !view->isPreparing() && !view->isRunning() && (view->result() || view->error()); }, 20s);
    }

    QString text(PaginationView* view, const char* name) { return part<QLabel>(view, name)->text(); }
    // isVisible is true only when every parent is visible as well, so this depends on open()
    // having shown the dialog.
    bool shown(PaginationView* view, const char* name) { return part<QWidget>(view, name)->isVisible(); }

    testing::AppHarness harness;
    std::unique_ptr<AppModel> model;
    Workspace* workspace = nullptr;
    // Turns null when the dialog is deleted, which lets tests close a sheet themselves and still
    // leave the rest to TearDown.
    QPointer<QDialog> dialog;
    int dismissed = 0;
};

TEST(PaginationFormRules, modeChangesFillTheParameterAndTheSettingsTakeTheFormAsTyped)
{
    PaginationForm form;
    EXPECT_EQ(form.settings().parameter, "");
    form.changeMode(PageMode::cursor);
    EXPECT_EQ(form.parameter, "cursor");
    form.parameter = "after";
    form.nextPath = "meta.next";
    form.changeMode(PageMode::pageNumber);
    EXPECT_EQ(form.parameter, "page");
    EXPECT_EQ(form.nextPath, "meta.next") << "only the parameter follows the mode";
    form.changeMode(PageMode::linkHeader);
    EXPECT_EQ(form.parameter, "");

    // A cleared field runs with the mode's name; spaces are the user's and go as they are.
    form.changeMode(PageMode::offset);
    form.parameter = "";
    EXPECT_EQ(form.settings().parameter, "offset");
    form.parameter = "  ";
    EXPECT_EQ(form.settings().parameter, "  ");

    form.maxPages = 1000;
    EXPECT_EQ(form.settings().maxPages, 1000);
    form.maxPages = 2.9;
    // The fraction is cut off, not rounded: 2.9 gives 2 pages, where rounding would give 3.
    EXPECT_EQ(form.settings().maxPages, 2);
    for (const auto& [title, minutes] : PaginationFormRows::timeLimits) {
        form.minutes = minutes;
        EXPECT_EQ(form.settings().timeLimit, minutes * 60) << title;
    }

    // CSV rows come from the path, or without one from pages that are arrays, as the run counted.
    PaginationResult objects;
    // The last value of a FetchedPage is its item count. This body is an object, so without an
    // items path there is nothing to count and it stays empty; the bare array below has a count of
    // 2.
    objects.pages = { FetchedPage { 1, 200, R"({"data":[1]})", std::nullopt } };
    PaginationResult arrays;
    arrays.pages = { FetchedPage { 1, 200, "[1,2]", 2 } };
    form.itemsPath = " \t ";
    // Here a path of blanks counts as no path, unlike the parameter above, which keeps its spaces.
    // The second argument is the path the run counted at, and a count made at "data" does not show
    // that the page itself is an array.
    EXPECT_FALSE(form.canExportCSV(objects, ""));
    EXPECT_TRUE(form.canExportCSV(arrays, ""));
    EXPECT_FALSE(form.canExportCSV(arrays, "data")) << "counted at another path";
    form.itemsPath = " data ";
    EXPECT_TRUE(form.canExportCSV(objects, ""));
}

TEST(PaginationProgressText, countsPagesAndItemsAndCountsTheWaitDown)
{
    PaginationProgress progress;
    progress.apply(PaginationEvent { FetchedPage { 1, 200, "{}", std::nullopt } });
    EXPECT_EQ(progress.label(100), QStringLiteral("1 page (cap 100)"));
    progress.apply(PaginationEvent { FetchedPage { 2, 200, "{}", 1 } });
    // The first page had no count and the second had 1, so the total is 1. As long as no page has
    // a count, the label leaves items out, as in the line before.
    EXPECT_EQ(progress.label(50), QStringLiteral("2 pages, 1 items (cap 50)"));
    progress.apply(PaginationEvent { FetchedPage { 1, 200, "{}", 0 } });
    EXPECT_EQ(progress.fetched, 2) << "a late report never lowers the count";

    const Instant now(std::chrono::system_clock::now());
    progress.apply(PaginationEvent { PaginationEvent::Waiting {
        now + std::chrono::duration<double>(30), "The server answered 429 Too Many Requests." } });
    EXPECT_EQ(progress.waitingLine(now),
        QStringLiteral("The server answered 429 Too Many Requests. Waiting 0:30 before the next request."));
    // Half a second is left and the line says 0:01, because the rest is rounded up; the countdown
    // does not show 0:00 while the wait still lasts.
    EXPECT_EQ(progress.waitingLine(now + std::chrono::duration<double>(29.5)),
        QStringLiteral("The server answered 429 Too Many Requests. Waiting 0:01 before the next request."));
    EXPECT_EQ(progress.waitingLine(now + std::chrono::duration<double>(30)), std::nullopt)
        << "gone once its end has passed, before any page";
    progress.apply(PaginationEvent { FetchedPage { 3, 200, "{}", std::nullopt } });
    // Asked at the same moment as the first check, when 30 seconds would still be left, so only
    // the arrival of the page can have removed the line.
    EXPECT_EQ(progress.waitingLine(now), std::nullopt) << "a page ends the wait";
}

TEST_F(FetchAllPages, eachPageModeFillsItsParameterAndFetchesEveryPage)
{
    PagedServer server;
    struct Case {
        PageMode mode;
        const char* path;
        const char* nextPath;
        int pageSize;
        const char* parameter; // what the field shows once the mode is chosen
        std::vector<std::string> targets;
        const char* progress; // the summary's start
    };
    const std::vector<Case> cases {
        { PageMode::linkHeader, "/link", "next", 100, "", { "/link", "/link?p=2", "/link?p=3" }, "3 pages, 6 items" },
        { PageMode::nextURL, "/next", "links.next", 100, "", { "/next", "/next?p=2", "/next?p=3" },
            "3 pages, 6 items" },
        { PageMode::cursor, "/cursor", "meta.next_cursor", 100, "cursor",
            { "/cursor", "/cursor?cursor=c2", "/cursor?cursor=c3" }, "3 pages, 6 items" },
        { PageMode::pageNumber, "/pages", "next", 100, "page", { "/pages?page=1", "/pages?page=2", "/pages?page=3" },
            "3 pages, 4 items" },
        { PageMode::offset, "/offset", "next", 10, "offset",
            { "/offset?offset=0", "/offset?offset=10", "/offset?offset=20" }, "3 pages, 25 items" },
    };
    PaginationView* view = open(server.url("/"));
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        // The request's URL is the mode's path on the same server.
        APIRequest request = *workspace->collection().request("items.yml");
        request.url = server.url(each.path);
        model->updateRequest(request, *workspace);
        // The server keeps the targets of all cases in one list, so the length before the run
        // marks where this case's own begin.
        const std::size_t before = server.targets().size();

        chooseMode(view, each.mode);
        EXPECT_EQ(part<QLineEdit>(view, "parameter")->text(), QString::fromLatin1(each.parameter));
        EXPECT_EQ(shown(view, "parameter"), std::string(each.parameter) != "");
        EXPECT_EQ(shown(view, "nextPath"), each.mode == PageMode::nextURL || each.mode == PageMode::cursor);
        EXPECT_EQ(shown(view, "firstPage"), each.mode == PageMode::pageNumber);
        EXPECT_EQ(shown(view, "pageSize"), each.mode == PageMode::offset);
        type(view, "nextPath", QString::fromLatin1(each.nextPath));
        type(view, "itemsPath", QStringLiteral("data"));
        // Only the offset mode depends on this: with a size of 100 the server's first ten items
        // would already look like a short last page, and the run would end after one request.
        part<QSpinBox>(view, "pageSize")->setValue(each.pageSize);

        ASSERT_TRUE(fetch(view));
        ASSERT_TRUE(view->result()) << view->error().value_or(QString()).toStdString();
        EXPECT_EQ(text(view, "stop"), QStringLiteral("Reached the last page."));
        EXPECT_TRUE(text(view, "summary").startsWith(QString::fromLatin1(each.progress)))
            << text(view, "summary").toStdString();
        // Said once, on its own line, not again at the end of the summary.
        EXPECT_FALSE(text(view, "summary").contains(QStringLiteral("last page"))) << text(view, "summary").toStdString();
        const std::vector<std::string> all = server.targets();
        // Compares the whole tail, so it checks the order of the requests and also that nothing
        // was asked for after the last page.
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), each.targets);
        EXPECT_EQ(part<QPushButton>(view, "fetch")->text(), QStringLiteral("Fetch Again"));
    }
    // A name typed after the mode change stays until the next change.
    chooseMode(view, PageMode::cursor);
    type(view, "parameter", QStringLiteral("after"));
    EXPECT_EQ(view->form().parameter, "after");
    chooseMode(view, PageMode::pageNumber);
    EXPECT_EQ(part<QLineEdit>(view, "parameter")->text(), QStringLiteral("page"));
}

TEST_F(FetchAllPages, showsTheServersWaitAndRateLimitWhileRunningAndWhyTheRunStopped)
{
    std::atomic<int> asked { 0 };
    LocalHTTPServer server([&](const LocalHTTPServer::Request&) {
        // The first answer asks for a pause of two seconds; then one last page.
        if (asked++ == 0)
            return Response { 429,
                { { "Retry-After", "2" }, { "X-RateLimit-Limit", "60" }, { "X-RateLimit-Remaining", "0" } }, "" };
        return Response { 200,
            { { "Content-Type", "application/json" }, { "X-RateLimit-Limit", "60" },
                { "X-RateLimit-Remaining", "41" } },
            R"({"data":[1,2]})" };
    });
    PaginationView* view = open(server.url("/list"));
    part<QPushButton>(view, "fetch")->click();
    ASSERT_TRUE(waitFor([&] { return shown(view, "waiting"); }, 10s));
    // The text is checked only up to "0:0", since the poll may see the line with either two
    // seconds or one second left.
    EXPECT_TRUE(
        text(view, "waiting").startsWith(QStringLiteral("The server answered 429 Too Many Requests. Waiting 0:0")))
        << text(view, "waiting").toStdString();
    EXPECT_TRUE(text(view, "waiting").endsWith(QStringLiteral(" before the next request.")));
    EXPECT_TRUE(shown(view, "rateLimit"));
    EXPECT_FALSE(part<QWidget>(view, "form")->isEnabled());
    EXPECT_TRUE(shown(view, "cancel"));
    EXPECT_FALSE(shown(view, "fetch"));
    EXPECT_FALSE(shown(view, "done"));
    ASSERT_TRUE(model->rateLimits().reading("127.0.0.1")) << "each reading goes to the book as it comes";
    EXPECT_EQ(model->rateLimits().reading("127.0.0.1")->status, 429);

    ASSERT_TRUE(waitFor([&] { return view->result().has_value(); }, 20s));
    EXPECT_EQ(text(view, "stop"), QStringLiteral("Reached the last page."));
    EXPECT_TRUE(text(view, "summary").contains(QStringLiteral("(waited 0:02 for the rate limit)")))
        << text(view, "summary").toStdString();
    EXPECT_FALSE(shown(view, "progress"));
    // The book is asked by host name without the port, and the later answer has taken the place of
    // the 429 read above.
    EXPECT_EQ(model->rateLimits().reading("127.0.0.1")->status, 200);
}

TEST_F(FetchAllPages, aRunThatEndsEarlyShowsWhyAndKeepsItsPagesForExport)
{
    LocalHTTPServer server([&](const LocalHTTPServer::Request& request) {
        const std::string& target = request.target;
        if (target.rfind("/fail", 0) == 0)
            return Response { 500, {}, "down" };
        // An endless chain of pages; /away links to the same server under another name.
        const int page = std::max(1, std::atoi(queryItem(target, "p").c_str()));
        // Both names reach this machine on the same port, but the run compares hosts as written,
        // so /away stops after its first page while /chain goes on to the cap.
        const std::string host = target.rfind("/away", 0) == 0 ? "localhost" : "127.0.0.1";
        // The handler uses the server from within that server's own initialiser. This works
        // because it runs only when a request comes in, after the tests have the finished object
        // and its port.
        const std::string next = "http://" + host + ":" + std::to_string(server.port())
            + target.substr(0, target.find('?')) + "?p=" + std::to_string(page + 1);
        return Response { 200, { { "Link", "<" + next + ">; rel=\"next\"" } },
            R"({"page":)" + std::to_string(page) + "}" };
    });
    struct Case {
        const char* path;
        int cap;
        QString message;
        int pages;
    };
    const std::vector<Case> cases {
        { "/fail", 100, QStringLiteral("Stopped: the server answered 500 Internal Server Error."), 0 },
        { "/chain", 2, QStringLiteral("Stopped at the 2-page cap."), 2 },
        { "/away", 100,
            QStringLiteral("Stopped: the next page is on localhost, another server, so your request\u2019s headers "
                           "weren\u2019t sent there."),
            1 },
    };
    PaginationView* view = open(server.url("/"));
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        APIRequest request = *workspace->collection().request("items.yml");
        request.url = server.url(each.path);
        model->updateRequest(request, *workspace);
        part<QSlider>(view, "maxPages")->setValue(each.cap);
        EXPECT_EQ(text(view, "maxPagesValue"), QString::number(each.cap));
        ASSERT_TRUE(fetch(view));
        ASSERT_TRUE(view->result());
        EXPECT_EQ(text(view, "stop"), each.message);
        // The sheet grows with the wrapped lines of a long stop message: none is cut off.
        EXPECT_TRUE(waitFor([&] { return dialog->height() == view->heightForWidth(PaginationView::width); }))
            << dialog->height() << " for " << view->heightForWidth(PaginationView::width);
        // The 500 answer is not kept as a page, so /fail ends with a result that holds none, while
        // a capped run keeps the pages up to its cap.
        EXPECT_EQ(static_cast<int>(view->result()->pages.size()), each.pages);
        EXPECT_FALSE(view->result()->stop.isLastPage());
        // Pages fetched before the stop stay exportable; a run without pages offers nothing.
        EXPECT_EQ(shown(view, "exportJSON"), each.pages > 0);
        EXPECT_EQ(shown(view, "exportCSV"), each.pages > 0);
    }
}

TEST_F(FetchAllPages, cancelStopsAtOnceAndEscapeLeavesARunningSheetOpen)
{
    std::atomic<int> waiting { 0 };
    vellumbry::testing::TestHTTPServer server([&](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        // Never answers by itself: only the test's end releases it.
        ++waiting;
        exchange.waitForStop(60s);
    });
    PaginationView* view = open(server.url("/slow"));
    part<QPushButton>(view, "fetch")->click();
    ASSERT_TRUE(waitFor([&] { return view->isRunning() && waiting > 0; }, 10s));
    EXPECT_EQ(text(view, "progressLabel"), QStringLiteral("0 pages (cap 100)"));

    QTest::keyClick(part<QPushButton>(view, "cancel"), Qt::Key_Escape);
    // A plain QDialog closes on Escape, so the sheet has to hold the key back during a run. It is
    // sent to the button and to the dialog itself, to cover both ways it can arrive.
    QTest::keyClick(dialog, Qt::Key_Escape);
    testing::settle();
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(view->isRunning());

    // ⌘. is the Cancel button's shortcut; here its click.
    part<QPushButton>(view, "cancel")->click();
    // Five seconds is far below the 60 the server would hold the request, so a result in that time
    // shows that the cancel did not wait for an answer.
    ASSERT_TRUE(waitFor([&] { return view->result().has_value(); }, 5s)) << "the hanging send is abandoned";
    EXPECT_EQ(text(view, "stop"), QStringLiteral("Cancelled."));
    EXPECT_TRUE(text(view, "summary").startsWith(QStringLiteral("0 pages in "))) << text(view, "summary").toStdString();
    EXPECT_FALSE(shown(view, "exportJSON"));
    EXPECT_TRUE(part<QWidget>(view, "form")->isEnabled());

    // Once stopped, Escape closes the sheet as Done does.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !dialog || !dialog->isVisible(); }));
}

TEST_F(FetchAllPages, closingTheSheetDuringARunCancelsItAndItsLastReadingReachesTheBook)
{
    std::atomic<int> asked { 0 };
    std::atomic<bool> clientLeft { false };
    vellumbry::testing::TestHTTPServer server([&](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        if (asked++ == 0) {
            exchange.respond(200, { { "Link", "</next>; rel=\"next\"" }, { "X-RateLimit-Remaining", "7" } }, "{}");
            return;
        }
        // A body that never ends, until the client goes away.
        exchange.startStream(200, { { "Content-Type", "application/json" } });
        // write fails once the client is gone, and the 50 ms wait sets the pace and also ends the
        // loop if the server stops. The test checks the flag while the server is still up, so
        // there it means that the client left.
        while (exchange.write(" ") && !exchange.waitForStop(50ms)) { }
        clientLeft = true;
    });
    PaginationView* view = open(server.url("/first"));
    part<QPushButton>(view, "fetch")->click();
    // Both conditions are needed: the first page has been counted, so its reading exists, and the
    // second request is open, so there is a run to cancel.
    ASSERT_TRUE(waitFor([&] { return asked >= 2 && view->progress().fetched == 1; }, 10s));
    // The view is a child of the dialog and goes with it, so the checks below use only the
    // server's flag and the model.
    delete dialog;
    EXPECT_TRUE(waitFor([&] { return clientLeft.load(); }, 10s)) << "the run goes on after its sheet closed";
    ASSERT_TRUE(model->rateLimits().reading("127.0.0.1").has_value());
    EXPECT_EQ(model->rateLimits().reading("127.0.0.1")->windows.front().remaining, 7);
}

TEST_F(FetchAllPages, exportsEveryPageBodyOrEveryItemAndCSVOnlyWithAnItemsPath)
{
    PagedServer server;
    PaginationView* view = open(server.url("/link"));
    ASSERT_TRUE(fetch(view));
    ASSERT_EQ(view->result()->pages.size(), 3U);
    auto* exportCSV = part<QPushButton>(view, "exportCSV");
    EXPECT_FALSE(exportCSV->isEnabled()) << "no items path";
    EXPECT_EQ(
        exportCSV->toolTip(), QStringLiteral("CSV needs the items path: the array in each page to turn into rows."));
    type(view, "itemsPath", QStringLiteral("   "));
    EXPECT_FALSE(exportCSV->isEnabled()) << "spaces are no path";

    // Without a path, JSON holds every page body whole.
    const auto bodies = harness.home / "bodies.json";
    harness.dialogs->nextSaveFile = bodies;
    part<QPushButton>(view, "exportJSON")->click();
    ASSERT_EQ(harness.dialogs->savePanels.size(), 1U);
    EXPECT_EQ(harness.dialogs->savePanels[0].suggestedName, "items.json");
    const Tree pages = Tree::parseJSON(testing::fileText(bodies));
    ASSERT_EQ(pages.arrayValue()->size(), 3U);
    // Index 2 is the third page, whose items start at 3 * 10. Its items are still found under
    // "data", which shows that the body was written whole and not reduced to its array.
    EXPECT_EQ((*(*pages.arrayValue())[2]["data"]).jsonString(false), R"([{"id":30},{"id":31}])");

    // With the path, every item of every page; CSV one row each.
    type(view, "itemsPath", QStringLiteral("data"));
    ASSERT_TRUE(exportCSV->isEnabled());
    const auto items = harness.home / "items.json";
    harness.dialogs->nextSaveFile = items;
    part<QPushButton>(view, "exportJSON")->click();
    EXPECT_EQ(Tree::parseJSON(testing::fileText(items)).jsonString(false),
        R"([{"id":10},{"id":11},{"id":20},{"id":21},{"id":30},{"id":31}])");
    const auto rows = harness.home / "items.csv";
    harness.dialogs->nextSaveFile = rows;
    exportCSV->click();
    EXPECT_EQ(harness.dialogs->savePanels.back().suggestedName, "items.csv");
    // The file starts with the UTF-8 byte order mark, then a header row made from the items' key,
    // and each row ends in CR LF. The escape "\xBF" can stand right before "id" only because "i"
    // is not a hex digit.
    EXPECT_EQ(testing::fileText(rows), "\xEF\xBB\xBFid\r\n10\r\n11\r\n20\r\n21\r\n30\r\n31\r\n");
    EXPECT_FALSE(view->error());
    EXPECT_EQ(text(view, "exported"),
        QStringLiteral("Exported to \u201C%1\u201D.").arg(QString::fromStdString(rows.string())));

    // A cancelled panel writes nothing and says nothing.
    part<QPushButton>(view, "exportJSON")->click();
    EXPECT_FALSE(view->error());
}

TEST_F(FetchAllPages, aFailedExportIsShownAndLeavesNoFileBehind)
{
    PagedServer server;
    PaginationView* view = open(server.url("/link"));
    ASSERT_TRUE(fetch(view));

    // A path no page has: said at once, no panel.
    type(view, "itemsPath", QStringLiteral("nope"));
    part<QPushButton>(view, "exportJSON")->click();
    EXPECT_TRUE(harness.dialogs->savePanels.empty());
    EXPECT_EQ(text(view, "error"), QStringLiteral("No page has an array at \u201cnope\u201d."));
    EXPECT_TRUE(shown(view, "error"));

    // A folder stands where the file would go: the write's own sentence, and nothing
    // half-written beside it.
    type(view, "itemsPath", QStringLiteral("data"));
    const auto out = harness.home / "out";
    // A directory named like the target makes the write fail only at the end of the path: its
    // parent exists, so a temporary file beside it could have been made and left behind.
    std::filesystem::create_directories(out / "items.json");
    harness.dialogs->nextSaveFile = out / "items.json";
    part<QPushButton>(view, "exportJSON")->click();
    EXPECT_TRUE(shown(view, "error"));
    // Only a change of text is checked, because the wording of a failed write comes from
    // elsewhere.
    EXPECT_NE(text(view, "error"), QStringLiteral("No page has an array at \u201cnope\u201d."));
    // The one entry allowed is the folder made above; a leftover partial file would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(out / "items.json"));

    // A later export that is written says where it went in its place; the next Fetch clears both.
    EXPECT_FALSE(shown(view, "exported"));
    harness.dialogs->nextSaveFile = harness.home / "items.json";
    part<QPushButton>(view, "exportJSON")->click();
    EXPECT_TRUE(std::filesystem::exists(harness.home / "items.json"));
    EXPECT_FALSE(shown(view, "error"));
    EXPECT_TRUE(shown(view, "exported"));
    ASSERT_TRUE(fetch(view));
    EXPECT_FALSE(shown(view, "error"));
    EXPECT_FALSE(shown(view, "exported"));
}

TEST_F(FetchAllPages, aRequestThatCannotBeFetchedShowsWhyAndFetchesNothing)
{
    PaginationView* view = open("ws://127.0.0.1:9/socket");
    EXPECT_EQ(text(view, "request"), QStringLiteral("GET ws://127.0.0.1:9/socket"));
    // True here although nothing was sent: the refusal sets the error, which is enough for fetch()
    // to see the run as ended. Without a result the button keeps its first caption.
    ASSERT_TRUE(fetch(view));
    EXPECT_EQ(view->error(), QStringLiteral("Fetch All Pages sends HTTP and HTTPS requests only."));
    EXPECT_TRUE(shown(view, "error"));
    EXPECT_FALSE(view->result());
    EXPECT_EQ(part<QPushButton>(view, "fetch")->text(), QStringLiteral("Fetch Pages"));

    // The request gone while the sheet is open: no header line and nothing to fetch.
    delete dialog;
    // The workspace exists already, so this url is not used; the id "deleted" matches no request
    // in the collection, which is the state being tested.
    PaginationView* orphan = open("http://127.0.0.1:9/", "deleted");
    EXPECT_FALSE(shown(orphan, "request"));
    EXPECT_FALSE(part<QPushButton>(orphan, "fetch")->isEnabled());
    // Called directly because a disabled button ignores clicks, so start() has to turn down a
    // missing request by itself, without an error.
    orphan->start();
    EXPECT_FALSE(orphan->isPreparing());
    EXPECT_FALSE(orphan->error());
}

} // namespace
} // namespace vellumbry::app
