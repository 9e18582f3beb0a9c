// The desktop around the windows, through the real app: frames that come back after a restart,
// windows and sheets that fit the screen at any scale, a collection chosen by a click, the focus
// where the keys go, a status line and a tab row that fit, and the small windows' keys.
#include "support/AppProcess.h"
#include "support/PictureSearch.h"
#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"
#include "request/RequestTabs.h"
#include "request/TabStrip.h"
#include "shell/MainWindow.h"
#include "widgets/TabButton.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>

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
    busy.params = { Param("page", "2"), Param("size", "50") };
    busy.headers = { KeyValue("Accept", "*/*"), KeyValue("X-Trace", "1"), KeyValue("X-Team", "api") };
    busy.variables = { Variable("id", "7"), Variable("user", "ann") };
    busy.scripts.beforeRequest = "bru.setVar('a', 1);";
    busy.scripts.afterResponse = "bru.setVar('b', 2);";
    busy.scripts.tests = "test('ok', () => {});";
    busy.assertions = { Assertion("res.status", "eq", "200"), Assertion("res.body", "isJson", "") };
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
    ASSERT_TRUE(waitFor([&] { return narrow.forwardButton()->isVisible(); }));
    settle();
    const QImage arrow = pictureOf(*narrow.forwardButton());
    const auto arrows = [&] { return findPicture(XWindows::grab(app.window()), arrow).size(); };

    // Narrower, the row cannot hold them all: the arrows show (so they would be seen).
    XdoTool::run({ QStringLiteral("windowsize"), id(app.window()), QStringLiteral("1100"), QStringLiteral("820") });
    ASSERT_TRUE(waitFor([&] { return XWindows::geometry(app.window()).width() == 1100; }, patience));
    EXPECT_TRUE(waitFor([&] { return arrows() > 0; }, patience));
    XWindows::screenshot(app.window(), QStringLiteral("desktop-request-tabs-narrow"));

    XdoTool::run({ QStringLiteral("windowsize"), id(app.window()), QStringLiteral("1320"), QStringLiteral("820") });
    ASSERT_TRUE(waitFor([&] { return XWindows::geometry(app.window()).width() == 1320; }, patience));
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    EXPECT_EQ(arrows(), 0U);
    XWindows::screenshot(app.window(), QStringLiteral("desktop-request-tabs"));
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
    app.setVariable(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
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

// A laptop's 1280 × 720: the first window and a long sheet fit it (ctest runs this on a display of
// that size of its own: ui_shell_small_screen_xvfb).
TEST(SmallScreen, theFirstWindowAndALongSheetFitALaptopScreen)
{
    const QRect screen = screenArea();
    if (screen.height() > 800)
        GTEST_SKIP() << "needs a display of at most 800 pixels high, as VELLUMBRY_XVFB_SCREEN=1280x720x24 gives";
    AppProcess app;
    startOn(app, { { "first.yml", "http://127.0.0.1:9/first" } });
    EXPECT_EQ(XWindows::geometry(app.window()), QRect(QPoint(0, 0), screen.size()).intersected(screen));
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    XWindows::screenshot(app.window(), QStringLiteral("desktop-small-screen-main"));

    const std::string sheet = openAcknowledgements(app);
    ASSERT_FALSE(sheet.empty());
    EXPECT_TRUE(screen.contains(XWindows::geometry(sheet))) << XWindows::geometry(sheet).height();
    XWindows::screenshot(sheet, QStringLiteral("desktop-small-screen-acknowledgements"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace vellumbry::app::testing
