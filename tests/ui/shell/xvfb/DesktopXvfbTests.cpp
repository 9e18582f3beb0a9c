// The desktop around the windows, through the real app: frames that come back after a restart,
// windows and sheets that fit the screen at any scale, a collection chosen by a click, the focus
// where the keys go, a status line and a tab row that fit, and the small windows' keys.
#include "support/AppProcess.h"
#include "support/HistoryEntryPicture.h"
#include "support/PictureSearch.h"
#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"
#include "app/BusyRequest.h"
#include "support/TestCertificates.h"
#include "support/TestHTTPServer.h"

#include "base/AtomicFile.h"
#include "storage/CollectionFiles.h"
#include "request/RequestTabs.h"
#include "request/TabStrip.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "widgets/Colors.h"
#include "widgets/RowsTable.h"
#include "widgets/TabButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

QString id(const std::string& window)
{
    return QString::fromStdString(window);
}

// Starts the app on a collection "Fixture API" of these requests (file name → URL), remembered as
// if opened at an earlier launch, and waits until it shows the first and has drawn it.
std::filesystem::path startOn(AppProcess& app, const std::vector<std::pair<std::string, std::string>>& requests,
    QJsonObject settings = {})
{
    const auto api = app.scratch() / "API";
    makeCollection(api, "Fixture API", requests);
    app.writeSettings(settings, { api });
    EXPECT_TRUE(app.start()) << app.errorOutput().toStdString();
    const QString first = QString::fromStdString(std::filesystem::path(requests.front().first).stem().string());
    EXPECT_TRUE(app.waitForTitle(first, patience));
    EXPECT_TRUE(XWindows::drawn(app.window(), patience));
    return api;
}

// Ctrl+Q, and the app ends by itself.
void quit(AppProcess& app)
{
    app.key({ QStringLiteral("ctrl+q") });
    ASSERT_TRUE(waitFor([&] { return !app.running(); }, patience));
    EXPECT_EQ(app.exitCode(), 0);
}

QRect screenArea()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// The x of the one-pixel divider between the request and the response on row `y` of a picture of
// the main window: the column right of the sidebar whose colour differs from both neighbours'
// for a tall stretch. None when there is none.
std::optional<int> dividerX(const QImage& window)
{
    const QImage picture = window.convertToFormat(QImage::Format_RGB32);
    const int top = picture.height() / 2;
    const int bottom = picture.height() - 60;
    for (int x = 300; x + 300 < picture.width(); ++x) {
        int line = 0;
        for (int y = top; y < bottom; ++y) {
            const QRgb left = picture.pixel(x - 3, y), here = picture.pixel(x, y), right = picture.pixel(x + 3, y);
            if (here != left && here != right && left == right)
                ++line;
        }
        if (line > (bottom - top) * 9 / 10)
            return x;
    }
    return std::nullopt;
}

// Help ▸ Acknowledgements from the keyboard (up from the bottom past the two app-list items): the
// sheet, 620 high, once the menu has closed and the sheet holds still.
std::string openAcknowledgements(AppProcess& app)
{
    app.key({ QStringLiteral("alt+h") });
    XdoTool::key({ QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up") });
    if (!waitFor([&] { return app.windows().size() > 1; }, patience))
        return {};
    // What the screen shows with the menu open; the sheet covers some of it once it is drawn.
    const QImage menu = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    XdoTool::key({ QStringLiteral("Return") });
    const std::string sheet = app.waitForWindow(QStringLiteral("^Acknowledgements"), patience);
    const auto drawnOver = [&] {
        const QImage shown = XWindows::grab(sheet).convertToFormat(QImage::Format_RGB32);
        return shown != menu.copy(XWindows::geometry(sheet));
    };
    if (sheet.empty() || !waitFor(drawnOver, patience) || !XWindows::still(sheet, patience))
        return {};
    return sheet;
}

} // namespace

TEST(DesktopXvfb, theWindowsAndTheDividerComeBackWhereTheyWereLeft)
{
    AppProcess app;
    startOn(app, { { "first.yml", "http://127.0.0.1:9/first" } });

    // Moved and resized as a window manager would do it for the person.
    XdoTool::run({ QStringLiteral("windowsize"), id(app.window()), QStringLiteral("1400"), QStringLiteral("900") });
    XdoTool::run({ QStringLiteral("windowmove"), id(app.window()), QStringLiteral("60"), QStringLiteral("40") });
    ASSERT_TRUE(waitFor([&] { return XWindows::geometry(app.window()) == QRect(60, 40, 1400, 900); }, patience))
        << XWindows::geometry(app.window()).width();
    auto shown = XWindows::still(app.window(), patience);
    ASSERT_TRUE(shown);
    XWindows::screenshot(app.window(), QStringLiteral("desktop-frame-before"));
    const std::optional<int> divider = dividerX(*shown);
    ASSERT_TRUE(divider);

    // The divider dragged 150 pixels to the right.
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("--window"), id(app.window()),
        QString::number(*divider), QStringLiteral("600"), QStringLiteral("mousedown"), QStringLiteral("1"),
        QStringLiteral("mousemove"), QStringLiteral("--window"), id(app.window()), QString::number(*divider + 150),
        QStringLiteral("600"), QStringLiteral("mouseup"), QStringLiteral("1") });
    ASSERT_TRUE(waitFor([&] { return app.settingsText().find("requestSplitFraction") != std::string::npos; }, patience));
    shown = XWindows::still(app.window(), patience);
    const std::optional<int> dragged = dividerX(*shown);
    ASSERT_TRUE(dragged);
    EXPECT_GT(*dragged, *divider + 100);

    // The settings window made taller, then closed.
    app.key({ QStringLiteral("ctrl+comma") });
    std::string settings = app.waitForWindow(QStringLiteral("^Settings"), patience);
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(XWindows::drawn(settings, patience));
    const QSize settingsSize = XWindows::geometry(settings).size() + QSize(0, 60);
    XdoTool::run({ QStringLiteral("windowsize"), id(settings), QString::number(settingsSize.width()),
        QString::number(settingsSize.height()) });
    ASSERT_TRUE(waitFor([&] { return XWindows::geometry(settings).size() == settingsSize; }, patience));
    XWindows::focus(settings);
    XdoTool::key({ QStringLiteral("Escape") });
    ASSERT_TRUE(waitFor([&] { return app.windowsNamed(QStringLiteral("^Settings")).empty(); }, patience));

    quit(app);
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("first"), patience));
    EXPECT_EQ(XWindows::geometry(app.window()), QRect(60, 40, 1400, 900));
    shown = XWindows::still(app.window(), patience);
    ASSERT_TRUE(shown);
    XWindows::screenshot(app.window(), QStringLiteral("desktop-frame-after-restart"));
    EXPECT_EQ(dividerX(*shown), dragged);
    app.key({ QStringLiteral("ctrl+comma") });
    settings = app.waitForWindow(QStringLiteral("^Settings"), patience);
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(XWindows::drawn(settings, patience));
    EXPECT_EQ(XWindows::geometry(settings).size(), settingsSize);
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// At the default size every tab of a request is in view, counts and all, the last one (Settings,
// where its time-out lives) included: the tab row shows no arrows to scroll it by.
TEST(DesktopXvfb, atTheDefaultSizeEveryRequestTabIsInView)
{
    AppProcess app;
    APIRequest busy("busy.yml", "busy", RequestKind::http, "GET", "http://127.0.0.1:9/busy");
    fillEveryTab(busy);
    app.writeCollectionOf(busy);
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("busy"), patience));
    ASSERT_EQ(XWindows::geometry(app.window()).size(), MainWindow::defaultSize);

    // The arrow a tab row shows when it cannot hold its tabs, drawn here alike by a row too narrow.
    TabStrip narrow;
    for (const RequestTab tab : requestTabs(RequestKind::http))
        narrow.addTab(new TabButton(title(tab)));
    narrow.resize(200, narrow.sizeHint().height());
    narrow.show();
    // The arrow as the app's row at its start draws it: shown, and enabled (there is more to the right).
    ASSERT_TRUE(waitFor([&] { return narrow.forwardButton()->isVisible() && narrow.forwardButton()->isEnabled(); }));
    const QImage arrow = pictureOf(*narrow.forwardButton());
    const auto arrows = [&] { return findPicture(XWindows::grab(app.window()), arrow).size(); };

    // Narrower, the response keeps its least width and the row cannot hold them all: the arrows
    // show (so they would be seen).
    XdoTool::run({ QStringLiteral("windowsize"), id(app.window()), QStringLiteral("1000"), QStringLiteral("820") });
    ASSERT_TRUE(waitFor([&] { return XWindows::geometry(app.window()).width() == 1000; }, patience));
    EXPECT_TRUE(waitFor([&] { return arrows() > 0; }, patience));
    XWindows::screenshot(app.window(), QStringLiteral("desktop-request-tabs-narrow"));

    XdoTool::run({ QStringLiteral("windowsize"), id(app.window()), QStringLiteral("1320"), QStringLiteral("820") });
    ASSERT_TRUE(waitFor([&] { return XWindows::geometry(app.window()).width() == 1320; }, patience));
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    EXPECT_EQ(arrows(), 0U);
    XWindows::screenshot(app.window(), QStringLiteral("desktop-request-tabs"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// The line over a response at the default width, with a server's rate limit on it: the rate
// limit gives way, and nothing runs into the window's right edge.
TEST(DesktopXvfb, theStatusLineFitsItsRateLimitAtTheDefaultWidth)
{
    // Used up: the server says so with a long status and when to try again.
    const std::string reset = std::to_string(std::time(nullptr) + 2999);
    vellumbry::testing::TestHTTPServer server([&](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        exchange.respond(429,
            { { "Content-Type", "application/json" }, { "X-RateLimit-Limit", "5000" },
                { "X-RateLimit-Remaining", "0" }, { "X-RateLimit-Reset", reset } },
            R"({"error":")" + std::string(1500, 'x') + R"("})");
    });
    AppProcess app;
    startOn(app, { { "limited.yml", server.url("/limited") } });
    ASSERT_EQ(XWindows::geometry(app.window()).size(), MainWindow::defaultSize);
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("/limited") != std::string::npos; }, patience));

    // The status line is the row of the status badge, in its colour, on the response's side.
    const QColor badge = statusColor(429).resolve(QGuiApplication::palette());
    QRect band;
    QImage shown;
    ASSERT_TRUE(waitFor(
        [&] {
            shown = XWindows::grab(app.window()).convertToFormat(QImage::Format_RGB32);
            band = QRect();
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = shown.width() / 2; x < shown.width(); ++x) {
                    const QColor here = shown.pixelColor(x, y);
                    if (std::abs(here.red() - badge.red()) + std::abs(here.green() - badge.green())
                            + std::abs(here.blue() - badge.blue())
                        < 12)
                        band = band.united(QRect(x, y, 1, 1));
                }
            }
            return band.width() > 20;
        },
        patience));
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    shown = XWindows::grab(app.window()).convertToFormat(QImage::Format_RGB32);
    XWindows::screenshot(app.window(), QStringLiteral("desktop-status-line"));
    // Its last pixels before the window's edge are the background: nothing was cut there.
    const QRgb background = shown.pixel(shown.width() - 2, band.top());
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = shown.width() - 12; x < shown.width(); ++x)
            ASSERT_EQ(shown.pixel(x, y), background) << "something is drawn at " << x << "," << y;
    }
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// Where the app shows a widget drawn here alike, once it does.
std::optional<QRect> findOnScreen(AppProcess& app, QWidget& widget)
{
    widget.resize(widget.sizeHint());
    const QImage picture = pictureOf(widget);
    std::vector<QRect> found;
    waitFor([&] { return !(found = findPicture(XWindows::grab(app.window()), picture)).empty(); }, patience);
    return found.empty() ? std::nullopt : std::optional(found.front());
}

// Where the app shows a text in the sidebar's bold over its white, once it does.
std::optional<QRect> findSidebarName(AppProcess& app, const QString& name)
{
    QLabel label(name);
    QFont bold = label.font();
    bold.setBold(true);
    label.setFont(bold);
    QPalette list = label.palette();
    list.setColor(QPalette::Window, list.color(QPalette::Base));
    label.setPalette(list);
    label.setAutoFillBackground(true);
    return findOnScreen(app, label);
}

// A click on the second collection's name chooses it: its page shows, and Ctrl+N puts the new
// request into its folder, not into the one shown before.
TEST(DesktopXvfb, aClickOnACollectionsNameChoosesItForTheNextNewRequest)
{
    AppProcess app;
    const auto first = app.scratch() / "First";
    makeCollection(first, "First API", { { "a.yml", "http://127.0.0.1:9/a" } });
    const auto second = app.scratch() / "Second";
    makeCollection(second, "Second API", { { "b.yml", "http://127.0.0.1:9/b" } });
    app.writeSettings({}, { first, second });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    // A request of one collection is shown: the other one is clicked.
    QString title;
    ASSERT_TRUE(waitFor(
        [&] {
            title = XdoTool::run({ QStringLiteral("getwindowname"), id(app.window()) });
            return title.contains(QStringLiteral(" API"));
        },
        patience));
    const bool firstShown = title.startsWith(QStringLiteral("a "));
    const auto chosen = firstShown ? second : first;
    const auto other = firstShown ? first : second;

    const std::optional<QRect> name
        = findSidebarName(app, firstShown ? QStringLiteral("Second API") : QStringLiteral("First API"));
    ASSERT_TRUE(name);
    XWindows::click(app.window(), name->center());
    // No request is shown now: the window's title is the app's own.
    EXPECT_TRUE(waitFor(
        [&] { return XdoTool::run({ QStringLiteral("getwindowname"), id(app.window()) }) == QStringLiteral("Vellumbry"); },
        patience));
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    XWindows::screenshot(app.window(), QStringLiteral("desktop-collection-chosen"));

    app.key({ QStringLiteral("ctrl+n") });
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(chosen / "New Request.yml"); }, patience));
    EXPECT_FALSE(std::filesystem::exists(other / "New Request.yml"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// Add Header puts the keys in the new row's name; Tab then goes on along that row and, past its
// last control, to Add Header again, whose new row takes the keys in turn.
TEST(DesktopXvfb, addHeaderPutsTheKeysInTheNewRowsNameAndTabFollowsTheRows)
{
    AppProcess app;
    const auto api = startOn(app, { { "first.yml", "http://127.0.0.1:9/first" } });

    TabButton headers(QStringLiteral("Headers"));
    const std::optional<QRect> tab = findOnScreen(app, headers);
    ASSERT_TRUE(tab);
    XWindows::click(app.window(), tab->center());
    RowsTable table({ QStringLiteral("Header"), QStringLiteral("Name"), QStringLiteral("Value") });
    QToolButton* add = table.findChild<QToolButton*>();
    ASSERT_NE(add, nullptr);
    const std::optional<QRect> button = findOnScreen(app, *add);
    ASSERT_TRUE(button);

    XWindows::click(app.window(), button->center());
    XdoTool::type(QStringLiteral("X-Trace"));
    XdoTool::key({ QStringLiteral("Tab") });
    XdoTool::type(QStringLiteral("abc"));
    // On along the row (its remove button), then to Add Header, pressed from the keyboard.
    XdoTool::key({ QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space") });
    XdoTool::type(QStringLiteral("X-Second"));
    const auto file = [&] { return fileText(api / "first.yml"); };
    EXPECT_TRUE(waitFor(
        [&] {
            const std::string text = file();
            return text.find("X-Trace") != std::string::npos && text.find("abc") != std::string::npos
                && text.find("X-Second") != std::string::npos;
        },
        patience))
        << file();
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    XWindows::screenshot(app.window(), QStringLiteral("desktop-add-header"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// Help ▸ More Apps… closes with Escape and with Ctrl+W, and its note speaks of this desktop.
TEST(DesktopXvfb, moreAppsClosesWithEscapeAndCtrlW)
{
    AppProcess app;
    startOn(app, { { "first.yml", "http://127.0.0.1:9/first" } });
    const auto shown = [&] { return !app.windowsNamed(QStringLiteral("^More Apps")).empty(); };
    for (const QString& closing : { QStringLiteral("Escape"), QStringLiteral("ctrl+w") }) {
        // Help, then up from its first item round to the last one.
        app.key({ QStringLiteral("alt+h") });
        ASSERT_TRUE(waitFor([&] { return app.windows().size() > 1; }, patience));
        XdoTool::key({ QStringLiteral("Up"), QStringLiteral("Return") });
        const std::string list = app.waitForWindow(QStringLiteral("^More Apps"), patience);
        ASSERT_FALSE(list.empty());
        ASSERT_TRUE(XWindows::drawn(list, patience));
        if (closing == QStringLiteral("Escape")) {
            ASSERT_TRUE(XWindows::still(list, patience));
            XWindows::screenshot(list, QStringLiteral("desktop-more-apps"));
        }
        XWindows::focus(list);
        XdoTool::key({ closing });
        EXPECT_TRUE(waitFor([&] { return !shown(); }, patience)) << closing.toStdString();
    }
    EXPECT_TRUE(app.running());
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// Where the app shows a tab drawn here alike, chosen or not, with whichever room its row gives
// it; none when it does not show it in time.
std::optional<QRect> findTab(AppProcess& app, const QString& title, bool selected)
{
    std::vector<QImage> pictures;
    for (const bool compact : { false, true }) {
        TabButton tab(title, std::nullopt, selected);
        tab.setCompact(compact);
        tab.resize(tab.sizeHint());
        pictures.push_back(pictureOf(tab));
    }
    std::vector<QRect> found;
    waitFor(
        [&] {
            const QImage shown = XWindows::grab(app.window());
            for (const QImage& picture : pictures) {
                if (!(found = findPicture(shown, picture)).empty())
                    return true;
            }
            return false;
        },
        patience);
    return found.empty() ? std::nullopt : std::optional(found.front());
}

// File ▸ New GraphQL Query opens the new request on its Query tab, whichever tab the request
// before showed.
TEST(DesktopXvfb, aNewGraphQLQueryOpensOnItsQueryTab)
{
    AppProcess app;
    startOn(app, { { "first.yml", "http://127.0.0.1:9/first" } });
    const std::optional<QRect> headers = findTab(app, QStringLiteral("Headers"), false);
    ASSERT_TRUE(headers);
    XWindows::click(app.window(), headers->center());
    // Its Add Header button shows.
    RowsTable table({ QStringLiteral("Header"), QStringLiteral("Name"), QStringLiteral("Value") });
    ASSERT_TRUE(findOnScreen(app, *table.findChild<QToolButton*>()));

    // File, its second item.
    app.key({ QStringLiteral("alt+f") });
    ASSERT_TRUE(waitFor([&] { return app.windows().size() > 1; }, patience));
    XdoTool::key({ QStringLiteral("Down"), QStringLiteral("Return") });
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("New GraphQL Query"), patience));
    EXPECT_TRUE(findTab(app, QStringLiteral("Query"), true));
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    XWindows::screenshot(app.window(), QStringLiteral("desktop-new-graphql"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// How high the notice over the window's bottom edge stands, in the colour of its fill; none
// while no notice shows.
std::optional<int> noticeHeight(const QImage& window)
{
    const QColor fill = QGuiApplication::palette().color(QPalette::ToolTipBase);
    const QImage picture = window.convertToFormat(QImage::Format_RGB32);
    int top = -1, bottom = -1;
    for (int y = picture.height() - 120; y < picture.height(); ++y) {
        int filled = 0;
        for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x) {
            const QColor here = picture.pixelColor(x, y);
            filled += std::abs(here.red() - fill.red()) + std::abs(here.green() - fill.green())
                    + std::abs(here.blue() - fill.blue())
                < 20;
        }
        if (filled > 40) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    if (top < 0)
        return std::nullopt;
    return bottom - top + 1;
}

// Copying a request whose name is 120 emoji and a long sentence says so in a notice of one line,
// as for a short name (the sentence makes it long whatever the emoji look like in this font).
TEST(DesktopXvfb, theCopyNoticeOfALongNameStaysOneLine)
{
    std::string emoji;
    for (int count = 0; count < 120; ++count)
        emoji += "\U0001F680";
    emoji += " Quarterly revenue for every region, product line and sales channel of the whole company";
    AppProcess app;
    const auto api = app.scratch() / "API";
    std::filesystem::create_directories(api);
    CollectionFiles::saveCollectionFile(APICollection("API"), api);
    APIRequest shortName("a.yml", "Short", RequestKind::http, "GET", "http://127.0.0.1:9/a");
    shortName.seq = 1;
    APIRequest longName("b.yml", emoji, RequestKind::http, "GET", "http://127.0.0.1:9/b");
    longName.seq = 2;
    CollectionFiles::saveRequest(shortName, api);
    CollectionFiles::saveRequest(longName, api);
    app.writeSettings({}, { api });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Short"), patience));

    const auto copiedNotice = [&]() -> std::optional<int> {
        app.key({ QStringLiteral("ctrl+shift+c") });
        std::optional<int> height;
        waitFor([&] { return (height = noticeHeight(XWindows::grab(app.window()))).has_value(); }, patience);
        if (!XWindows::still(app.window(), patience))
            return std::nullopt;
        return noticeHeight(XWindows::grab(app.window()));
    };
    const std::optional<int> oneLine = copiedNotice();
    ASSERT_TRUE(oneLine);
    // The collections, the next request, the same command.
    app.key({ QStringLiteral("ctrl+1"), QStringLiteral("Down") });
    ASSERT_TRUE(app.waitForTitle(QString::fromStdString(emoji.substr(0, 8)), patience));
    const std::optional<int> named = copiedNotice();
    ASSERT_TRUE(named);
    XWindows::screenshot(app.window(), QStringLiteral("desktop-long-name-notice"));
    EXPECT_EQ(*named, *oneLine);
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// A history entry shown beside the list goes when a search hides it from the list.
TEST(DesktopXvfb, aHistorySearchThatHidesTheShownEntryTakesItsDetailAway)
{
    vellumbry::testing::TestHTTPServer server([](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"ok":true})");
    });
    AppProcess app;
    startOn(app, { { "orders.yml", server.url("/orders") } });
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return app.historyText().find("/orders") != std::string::npos; }, patience));

    app.key({ QStringLiteral("ctrl+2") });
    const std::optional<QRect> entry = findOnScreen(app, *historyEntryName(QStringLiteral("orders")));
    ASSERT_TRUE(entry);
    XWindows::click(app.window(), entry->center());
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("orders"), patience));

    // The search field, by the start of its placeholder.
    QLineEdit field;
    field.setPlaceholderText(QStringLiteral("Search history"));
    field.setClearButtonEnabled(true);
    field.resize(240, field.sizeHint().height());
    const QImage start = pictureOf(field).copy(0, 0, 110, field.height());
    std::vector<QRect> found;
    ASSERT_TRUE(waitFor([&] { return !(found = findPicture(XWindows::grab(app.window()), start)).empty(); }, patience));
    XWindows::click(app.window(), found.front().center());
    XdoTool::type(QStringLiteral("nothing like it"));
    EXPECT_TRUE(waitFor(
        [&] { return XdoTool::run({ QStringLiteral("getwindowname"), id(app.window()) }) == QStringLiteral("Vellumbry"); },
        patience));
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    XWindows::screenshot(app.window(), QStringLiteral("desktop-history-search"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// Where another window of the app shows a widget drawn here alike, once it does; `part`, when
// given, is the piece of the picture looked for (a field's start, whatever its width).
std::optional<QRect> findIn(const std::string& window, QWidget& widget, std::optional<QRect> part = std::nullopt)
{
    if (widget.size() != widget.sizeHint() && !part)
        widget.resize(widget.sizeHint());
    const QImage whole = pictureOf(widget);
    const QImage picture = part ? whole.copy(*part) : whole;
    std::vector<QRect> found;
    waitFor([&] { return !(found = findPicture(XWindows::grab(window), picture)).empty(); }, patience);
    return found.empty() ? std::nullopt : std::optional(found.front());
}

// A certificate added while the settings are open: its row comes in below what stood there,
// which stays as it was, its notes whole.
TEST(DesktopXvfb, theSettingsMakeRoomForACertificateAddedWhileTheyAreOpen)
{
    AppProcess app;
    startOn(app, { { "first.yml", "http://127.0.0.1:9/first" } });
    const vellumbry::testing::TestIdentity identity({ .commonName = "Client One" });
    const auto file = app.scratch() / "client.p12";
    writeFileAtomically(file, identity.pkcs12("pw"));

    XdoTool::moveTo(screenArea().bottomRight());
    app.key({ QStringLiteral("ctrl+comma") });
    const std::string settings = app.waitForWindow(QStringLiteral("^Settings"), patience);
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(XWindows::drawn(settings, patience));
    const auto before = XWindows::still(settings, patience);
    ASSERT_TRUE(before);
    XWindows::screenshot(settings, QStringLiteral("desktop-settings-before"));

    QPushButton add(QStringLiteral("Add Certificate\u2026"));
    const std::optional<QRect> button = findIn(settings, add);
    ASSERT_TRUE(button);
    QPushButton clear(QStringLiteral("Clear Cookies"));
    const std::optional<QRect> cookies = findIn(settings, clear);
    ASSERT_TRUE(cookies);
    XWindows::click(settings, button->center());
    ASSERT_TRUE(app.answerPanel(QStringLiteral("^Choose a Certificate"), file, patience));

    const std::string sheet = app.waitForWindow(QStringLiteral("^Add Client Certificate"), patience);
    ASSERT_FALSE(sheet.empty());
    ASSERT_TRUE(XWindows::still(sheet, patience));
    XWindows::focus(sheet);
    XdoTool::type(QStringLiteral("pw"));
    QLineEdit hosts;
    hosts.setPlaceholderText(QStringLiteral("api.example.com, *.example.com:8443"));
    hosts.resize(300, hosts.sizeHint().height());
    const std::optional<QRect> field = findIn(sheet, hosts, QRect(0, 0, 120, hosts.height()));
    ASSERT_TRUE(field);
    XWindows::click(sheet, field->center());
    XdoTool::type(QStringLiteral("api.example.com"));
    XdoTool::key({ QStringLiteral("Return") });
    ASSERT_TRUE(waitFor([&] { return app.windowsNamed(QStringLiteral("^Add Client Certificate")).empty(); }, patience))
        << "the certificate was not added";

    // The row is there, and what stood above it stands as it did (the pointer off it, as before).
    ASSERT_TRUE(waitFor([&] { return app.settingsText().find("client.p12") != std::string::npos; }, patience));
    XdoTool::moveTo(screenArea().bottomRight());
    const auto after = XWindows::still(settings, patience);
    ASSERT_TRUE(after);
    XWindows::screenshot(settings, QStringLiteral("desktop-settings-with-a-certificate"));
    // Under the time-out field (the focus left it): the switches, the note that was cut in half,
    // Clear Cookies; left of where a bar to scroll may have come.
    const QRect requests(0, cookies->top() - 90, before->width() - 24, 90 + cookies->height());
    EXPECT_EQ(after->copy(requests), before->copy(requests));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// Help ▸ Vellumbry Help where no web browser can be started (no xdg-open or other on the path,
// none named by $BROWSER): the window says so, and Return copies the page's address.
TEST(DesktopXvfb, theHelpItemWithNoBrowserToStartSaysSoInTheWindow)
{
    AppProcess app;
    const auto nothing = app.scratch() / "no-programs";
    std::filesystem::create_directories(nothing);
    app.setEnvironment(QStringLiteral("PATH"), QString::fromStdString(nothing.string()));
    for (const char* browser : { "BROWSER", "DEFAULT_BROWSER" })
        app.setEnvironment(QString::fromLatin1(browser), QString());
    startOn(app, { { "first.yml", "http://127.0.0.1:9/first" } });
    QGuiApplication::clipboard()->clear();

    // The Help menu opens on its first item.
    app.key({ QStringLiteral("alt+h") });
    ASSERT_TRUE(waitFor([&] { return app.windows().size() > 1; }, patience));
    XdoTool::key({ QStringLiteral("Return") });
    // The question bears the app's name as its title; the main window shows the request's.
    const std::string alert = app.waitForWindow(QStringLiteral("^Vellumbry$"), patience);
    ASSERT_FALSE(alert.empty()) << "nothing said that no browser could be started";
    ASSERT_TRUE(XWindows::still(alert, patience));
    XWindows::screenshot(alert, QStringLiteral("desktop-help-without-a-browser"));
    XWindows::focus(alert);
    XdoTool::key({ QStringLiteral("Return") });
    EXPECT_TRUE(waitFor(
        [] { return QGuiApplication::clipboard()->text() == QString::fromLatin1(MainMenus::supportPage); }, patience))
        << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// Where the window was left on a screen that is not there now: it comes back on this one.
TEST(DesktopXvfb, aFrameLeftOffTheScreensThereAreNowIsPulledBackOntoThisOne)
{
    AppProcess app;
    startOn(app, { { "first.yml", "http://127.0.0.1:9/first" } },
        { { "windowFrame:main",
            QJsonObject { { "x", 2400 }, { "y", 1500 }, { "width", 1400 }, { "height", 900 } } } });
    const QRect screen = screenArea();
    const QRect frame = XWindows::geometry(app.window());
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_EQ(frame.size(), QSize(1400, 900));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// At twice the scale a 1600 × 1000 display has 800 × 500 points: the window, the settings and a
// sheet taller than that stay on it, and what does not fit scrolls.
TEST(DesktopXvfb, atTwiceTheScaleTheWindowTheSettingsAndALongSheetStayOnTheScreen)
{
    AppProcess app;
    app.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    startOn(app, { { "first.yml", "http://127.0.0.1:9/first" } });
    const QRect screen = screenArea();
    EXPECT_TRUE(screen.contains(XWindows::geometry(app.window()))) << XWindows::geometry(app.window()).width();
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    XWindows::screenshot(app.window(), QStringLiteral("desktop-scale-2-main"));

    app.key({ QStringLiteral("ctrl+comma") });
    const std::string settings = app.waitForWindow(QStringLiteral("^Settings"), patience);
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(XWindows::still(settings, patience));
    EXPECT_TRUE(screen.contains(XWindows::geometry(settings))) << XWindows::geometry(settings).height();
    XWindows::screenshot(settings, QStringLiteral("desktop-scale-2-settings"));
    XWindows::focus(settings);
    XdoTool::key({ QStringLiteral("Escape") });
    ASSERT_TRUE(waitFor([&] { return app.windowsNamed(QStringLiteral("^Settings")).empty(); }, patience));

    const std::string sheet = openAcknowledgements(app);
    ASSERT_FALSE(sheet.empty());
    EXPECT_TRUE(screen.contains(XWindows::geometry(sheet))) << XWindows::geometry(sheet).height();
    XWindows::screenshot(sheet, QStringLiteral("desktop-scale-2-acknowledgements"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// A laptop's 1366 × 768 at a scale of 1.25: the first window and a long sheet fit it (ctest runs
// this on a display of that size of its own: ui_shell_small_screen_xvfb). The windows are measured
// in the display's pixels.
TEST(SmallScreen, theFirstWindowAndALongSheetFitALaptopScreen)
{
    const QScreen* display = QGuiApplication::primaryScreen();
    const QRect screen(QPoint(0, 0), (QSizeF(display->geometry().size()) * display->devicePixelRatio()).toSize());
    if (screen.height() > 800)
        GTEST_SKIP() << "needs a display of at most 800 pixels high, as VELLUMBRY_XVFB_SCREEN=1366x768x24 gives";
    AppProcess app;
    startOn(app, { { "first.yml", "http://127.0.0.1:9/first" } });
    EXPECT_EQ(XWindows::geometry(app.window()), screen);
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    XWindows::screenshot(app.window(), QStringLiteral("desktop-small-screen-main"));

    const std::string sheet = openAcknowledgements(app);
    ASSERT_FALSE(sheet.empty());
    EXPECT_TRUE(screen.contains(XWindows::geometry(sheet))) << XWindows::geometry(sheet).height();
    XWindows::screenshot(sheet, QStringLiteral("desktop-small-screen-acknowledgements"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace vellumbry::app::testing
