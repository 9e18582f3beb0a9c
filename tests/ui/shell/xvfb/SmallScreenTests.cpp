// A laptop's screen, 1366 × 768 at a scale of 1.25 (CTest runs these on a display of their own,
// ui_shell_small_screen_xvfb, with the scale for the whole test): the main window as the app first
// shows it there, its controls' places read. Every request tab is in view, the long sheets keep
// their buttons in view, the status line keeps what it says and an error's long address wraps.
// (At a scale of 1.25 a picture drawn by the test is no match for the app's, whose pixels depend
// on where in the window it draws, so places are read here rather than looked for on screen.)
#include "shell/ShellFixture.h"
#include "support/Screenshot.h"
#include "support/WaitFor.h"

#include "app/BusyRequest.h"
#include "support/TestHTTPServer.h"

#include "bundle/MCPBExportView.h"
#include "request/TabStrip.h"
#include "response/ErrorView.h"
#include "response/StatusLine.h"
#include "sheets/GuideView.h"
#include "sheets/ScriptAPIView.h"
#include "shell/AcknowledgementsView.h"
#include "shell/AllViews.h"
#include "shell/ModalPresenter.h"
#include "widgets/ScreenFittingArea.h"
#include "widgets/TabButton.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

// These tests need the laptop's screen; a run on the larger display of the other tests skips them.
bool onTheLaptopScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen->geometry().height() * screen->devicePixelRatio() <= 800 && screen->devicePixelRatio() > 1;
}

constexpr const char* laptopScreen = "needs VELLUMBRY_XVFB_SCREEN=1366x768x24 and QT_SCALE_FACTOR=1.25";

// The main window of this test's own, over a model with fake desktop services and every area's
// views, shown at the size the app first takes on this screen: its controls' places are read.
struct SmallScreenWindow : ShellFixture {
    void SetUp() override
    {
        if (!onTheLaptopScreen())
            GTEST_SKIP() << laptopScreen;
        registerAllViews(views);
        window = std::make_unique<MainWindow>(ViewContext { *model, views });
        window->showWhereLeft();
        ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));
    }

    // Where a widget of the window stands, in the window's own coordinates.
    QRect placeOf(const QWidget& widget) const
    {
        return QRect(widget.mapTo(window.get(), QPoint(0, 0)), widget.size());
    }

    // A request with something on every tab, shown: its row of tabs, once on screen.
    TabStrip* showBusyRequest()
    {
        Workspace& api = open("API", { { "busy.yml", "http://127.0.0.1:9/busy" } });
        APIRequest busy = model->request("busy.yml", api);
        fillEveryTab(busy);
        model->updateRequest(busy, api);
        select(api, "request:busy.yml");
        TabStrip* strip = nullptr;
        waitFor([&] {
            strip = window->findChild<TabStrip*>();
            return strip && strip->isVisible() && strip->width() > 200;
        });
        return strip;
    }

    // Every tab of the row is in view, with no arrows to scroll it by; waits for the row to settle
    // as the panes take their widths.
    void expectEveryTabInView(const TabStrip& strip)
    {
        const auto tabs = strip.findChildren<TabButton*>();
        ASSERT_EQ(tabs.size(), 9);
        waitFor([&] {
            return !strip.overflows() && !strip.forwardButton()->isVisible()
                && placeOf(strip).contains(placeOf(*tabs.back()));
        });
        EXPECT_FALSE(strip.overflows());
        EXPECT_FALSE(strip.forwardButton()->isVisible());
        EXPECT_EQ(tabs.back()->text(), QStringLiteral("Settings"));
        EXPECT_TRUE(placeOf(strip).contains(placeOf(*tabs.back())));
        EXPECT_TRUE(window->rect().contains(placeOf(*tabs.back())));
    }
};

} // namespace

// The first window a newcomer sees, at the size the screen leaves it: every tab of a request is in
// view, counts and all, Docs and Settings (where the time-out lives) too, with no arrows to scroll
// the row by; the response keeps the rest of the width.
TEST_F(SmallScreenWindow, atTheFirstSizeEveryRequestTabIsInView)
{
    TabStrip* strip = showBusyRequest();
    ASSERT_NE(strip, nullptr);
    expectEveryTabInView(*strip);
    screenshot(window.get(), QStringLiteral("small-screen-request-tabs"));
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->geometry()));
}

// Made narrower until the row of tabs scrolls, then as wide again as at first: every tab is in
// view again, as at the first size, with no arrows left over.
TEST_F(SmallScreenWindow, narrowedAndWidenedAgainEveryRequestTabIsInViewAgain)
{
    TabStrip* strip = showBusyRequest();
    ASSERT_NE(strip, nullptr);
    expectEveryTabInView(*strip);
    const QSize first = window->size();
    for (int width = first.width(); width > first.width() / 2 && !strip->forwardButton()->isVisible(); width -= 20) {
        window->resize(width, first.height());
        ASSERT_TRUE(waitForPostedEvents());
    }
    ASSERT_TRUE(strip->forwardButton()->isVisible()) << "the row never scrolled";
    window->resize(first);
    expectEveryTabInView(*strip);
    screenshot(window.get(), QStringLiteral("small-screen-request-tabs-widened"));
}

// The sheets that show a long text (Help ▸ Script API, Acknowledgements, the guides) are taller
// than this screen leaves them: each is as tall as there is room for, its one scroll area takes
// the shortfall, and Done, its default button, stands below it in view, in no scroll area. The
// bundle export's pages scroll alike, Export below them.
TEST_F(SmallScreenWindow, aTallSheetFitsWithItsButtonInViewBelowWhatScrolls)
{
    const int room = ScreenFittingArea::room(window->screen()).height();
    const auto server = harness.home / "server";
    std::filesystem::create_directories(server);
    const struct {
        Sheet sheet;
        QSize preferred;
        bool oneList = true;
    } cases[] = {
        { Sheet { Sheet::ScriptAPI {} }, ScriptAPIView::preferredSize },
        { Sheet { Sheet::Acknowledgements {} }, AcknowledgementsView::preferredSize },
        { Sheet { Sheet::Guide {} }, GuideView::preferredSize },
        { Sheet { Sheet::MCPGuide {} }, GuideView::preferredSize },
        { Sheet { Sheet::MCPBExport { server } }, MCPBExportView::preferredSize, false },
    };
    ASSERT_LT(room, ScriptAPIView::preferredSize.height()) << "the screen is not short for them";
    for (const auto& example : cases) {
        const QString name = ModalPresenter::sheetName(example.sheet);
        model->setSheet(example.sheet);
        QDialog* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = window->presenter().dialog()) && sheet->isVisible(); }))
            << name.toStdString();
        waitFor([&] { return sheet->size() == QSize(example.preferred.width(), room); });
        screenshot(sheet, QStringLiteral("small-screen-sheet-") + name.toLower().replace(' ', '-'));
        EXPECT_EQ(sheet->size(), QSize(example.preferred.width(), room)) << name.toStdString();
        QPushButton* button = nullptr;
        for (QPushButton* candidate : sheet->findChildren<QPushButton*>()) {
            if (candidate->isDefault())
                button = candidate;
        }
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_TRUE(button->isVisible()) << name.toStdString();
        EXPECT_TRUE(sheet->rect().contains(QRect(button->mapTo(sheet, QPoint(0, 0)), button->size())))
            << name.toStdString();
        const auto areas = sheet->findChildren<QAbstractScrollArea*>();
        if (example.oneList) {
            EXPECT_EQ(areas.size(), 1) << name.toStdString();
        }
        for (const QAbstractScrollArea* area : areas) {
            EXPECT_FALSE(area->isAncestorOf(button)) << name.toStdString();
            // What does not fit is the list's to scroll.
            if (example.oneList) {
                EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << name.toStdString();
            }
        }
        sheet->reject();
        ASSERT_TRUE(waitFor([&] { return !model->sheet(); })) << name.toStdString();
    }
}

// The window made 1300 pixels wide, a response of 429 Too Many Requests with a rate limit and two
// tests that passed: the status line says all of it, "2/2 passed" and "HTTP/1.1" whole, going on
// onto a second line rather than cutting them off.
TEST_F(SmallScreenWindow, atThirteenHundredPixelsTheStatusLineKeepsTheTestsAndTheProtocol)
{
    const std::string reset = std::to_string(std::time(nullptr) + 2999);
    vellumbry::testing::TestHTTPServer server([&](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        exchange.respond(429,
            { { "Content-Type", "application/json" }, { "X-RateLimit-Limit", "5000" }, { "X-RateLimit-Remaining", "0" },
                { "X-RateLimit-Reset", reset } },
            R"({"error":"slow down"})");
    });
    Workspace& api = open("API", { { "limited.yml", server.url("/limited") } });
    APIRequest request = model->request("limited.yml", api);
    request.scripts.tests = "test('told to wait', () => expect(res.status).to.equal(429));\n"
                            "test('says why', () => expect(res.body.error).to.equal('slow down'));";
    model->updateRequest(request, api);
    model->trustScripts(api.secretID());
    select(api, "request:limited.yml");
    window->resize(qRound(1300 / window->devicePixelRatio()), window->height());
    model->sendSelected();

    StatusLine* line = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            line = window->findChild<StatusLine*>();
            return line && line->isVisible() && line->testsSummary();
        },
        patience));
    // The line has laid out what it says once each part has its full width.
    waitFor([&] {
        return line->protocol() && line->badge()->width() >= line->badge()->sizeHint().width()
            && line->protocol()->width() >= line->protocol()->sizeHint().width()
            && line->testsSummary()->width() >= line->testsSummary()->sizeHint().width();
    });
    screenshot(window.get(), QStringLiteral("small-screen-status-line"));
    EXPECT_EQ(line->badge()->text(), QStringLiteral("429 Too Many Requests"));
    ASSERT_NE(line->protocol(), nullptr);
    EXPECT_EQ(line->protocol()->text(), QStringLiteral("HTTP/1.1"));
    EXPECT_EQ(line->testsSummary()->text(), QStringLiteral("2/2 passed"));
    const QRect shown = placeOf(*line).intersected(window->rect());
    for (const QWidget* item : { static_cast<const QWidget*>(line->badge()),
             static_cast<const QWidget*>(line->protocol()), static_cast<const QWidget*>(line->testsSummary()) }) {
        EXPECT_TRUE(item->isVisible());
        EXPECT_TRUE(shown.contains(placeOf(*item))) << "cut: " << item->accessibleName().toStdString();
        EXPECT_GE(item->width(), item->sizeHint().width()) << "squeezed: " << item->accessibleName().toStdString();
    }
}

// An error naming a long address with its query: the message breaks within the pane rather than
// running past its edge, and nothing in the error page is wider than the pane.
TEST_F(SmallScreenWindow, aLongAddressInAnErrorWrapsWithinThePane)
{
    std::string query;
    for (int pair = 0; pair < 12; ++pair)
        query += "w=x&y=z&page=" + std::to_string(pair) + "&";
    const std::string url = "ftp://127.0.0.1/echo?" + query + "last=1#b";
    Workspace& api = open("API", { { "odd.yml", url } });
    select(api, "request:odd.yml");
    model->sendSelected();
    ErrorView* error = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            error = window->findChild<ErrorView*>();
            return error && error->isVisible();
        },
        patience));
    waitFor([&] { return error->widget()->width() <= error->viewport()->width(); });
    screenshot(window.get(), QStringLiteral("small-screen-long-error"));
    EXPECT_TRUE(error->message().contains(QStringLiteral("ftp://127.0.0.1/echo?w=x&y=z&page=0&")))
        << error->message().toStdString();
    EXPECT_LE(error->widget()->width(), error->viewport()->width());
}

} // namespace vellumbry::app::testing
