#include "ShellFixture.h"

#include "app/BusyRequest.h"

#include "shell/AllViews.h"
#include "shell/WindowFrameKeeper.h"
#include "sheets/ClientCertificatesSection.h"
#include "sheets/SettingsView.h"
#include "request/TabStrip.h"
#include "widgets/TabButton.h"

#include "support/WaitFor.h"

#include "Settings.h"
#include "WindowFrames.h"

#include <QLabel>
#include <QScreen>
#include <QToolButton>

namespace vellumbry::app::testing {
namespace {

struct ScreenFit : ShellFixture {
    void SetUp() override
    {
        registerAllViews(views);
        makeWindow();
    }

    // What the screen leaves a window: its available area.
    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

// Every wrapped note in the window has the height its lines need, and no two labels of a row lie
// over each other.
::testing::AssertionResult laidOut(QWidget* view)
{
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(view) || !label->wordWrap() || label->text().isEmpty())
            continue;
        if (label->height() < label->heightForWidth(label->width()))
            return ::testing::AssertionFailure() << "cut: " << label->text().toStdString() << " is "
                                                 << label->height() << " high of "
                                                 << label->heightForWidth(label->width());
    }
    for (const CertificateRow* row : view->findChildren<CertificateRow*>()) {
        const auto* name = row->findChild<QLabel*>(QStringLiteral("name"));
        if (name->geometry().intersects(row->detail()->geometry()))
            return ::testing::AssertionFailure() << "the name lies over " << row->detail()->text().toStdString();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ScreenFit, theSettingsLayTheirRowsOutAgainAsCertificatesComeAndGoAndScrollWithinTheScreen)
{
    window->showSettings();
    QWidget* settings = window->settingsWindow();
    ASSERT_TRUE(waitFor([&] { return settings->isVisible(); }));
    auto* view = settings->findChild<SettingsView*>();
    ASSERT_NE(view, nullptr);
    // The window takes its new size when the windowing system gives it: waited for, on a busy
    // machine too.
    const auto laidOutSoon = [&] {
        waitFor([&] { return bool(laidOut(view)); });
        return laidOut(view);
    };
    EXPECT_TRUE(laidOutSoon());

    ClientCertificate one;
    one.name = "Client One";
    one.fileName = "client.p12";
    one.hosts = { "api.example.com" };
    one.expires = ClientCertificate::Clock::now() + std::chrono::hours(24 * 400);
    ClientCertificate two = one;
    two.id = UUID::random();
    two.name = "Client Two";
    for (const std::vector<ClientCertificate>& list : { std::vector { one }, std::vector { one, two },
             std::vector<ClientCertificate> {}, std::vector { two } }) {
        model->certificates().setList(list);
        EXPECT_TRUE(laidOutSoon()) << list.size() << " certificates";
        EXPECT_EQ(view->certificates()->rows().size(), list.size());
        EXPECT_LE(settings->height(), area().height());
    }
}

// At the default size a request's tabs all stand in view, counts and all, the last of them
// (Settings, where the time-out lives) too: the row takes less room around its titles first.
TEST_F(ScreenFit, atTheDefaultSizeEveryRequestTabIsInViewCountsAndAll)
{
    Workspace& api = open("API", { { "rest.yml", "http://127.0.0.1:9/rest" }, { "query.yml", "http://127.0.0.1:9/q" } });
    for (const RequestKind kind : { RequestKind::http, RequestKind::graphql }) {
        const std::string id = kind == RequestKind::http ? "rest.yml" : "query.yml";
        APIRequest request = model->request(id, api);
        request.kind = kind;
        fillEveryTab(request);
        model->updateRequest(request, api);
        select(api, "request:" + id);
        window->resize(MainWindow::defaultSize);
        // The strip of the request now shown, once laid out at the window's width.
        const QString first = kind == RequestKind::http ? QStringLiteral("Params") : QStringLiteral("Query");
        TabStrip* strip = nullptr;
        const auto shown = [&] {
            strip = nullptr;
            for (TabStrip* candidate : window->findChildren<TabStrip*>()) {
                const auto tabs = candidate->findChildren<TabButton*>();
                if (candidate->isVisible() && !tabs.isEmpty() && tabs.front()->text() == first)
                    strip = candidate;
            }
            return strip && strip->width() > 400;
        };
        ASSERT_TRUE(waitFor(shown)) << first.toStdString();
        // Every tab wholly in view once the row is laid out at that width; then no arrow either.
        const auto allInView = [&] {
            for (const TabButton* tab : strip->findChildren<TabButton*>()) {
                if (!tab->isHidden() && tab->visibleRegion().boundingRect() != tab->rect())
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(waitFor(allInView)) << first.toStdString();
        EXPECT_FALSE(strip->overflows()) << first.toStdString();
        EXPECT_TRUE(waitFor([&] { return !strip->forwardButton()->isVisible(); })) << first.toStdString();
    }
}

// A window left maximised comes back maximised, and keeps the frame it had before for when it is
// made normal again.
TEST(WindowFrameKeeper, aMaximisedWindowComesBackMaximisedOverItsNormalFrame)
{
    AppHarness harness;
    Settings settings(harness.settingsFile());
    WindowFrames frames(settings);
    const QRect normal(50, 60, 700, 500);
    frames.remember(QStringLiteral("main"), { normal, true });

    QWidget window;
    WindowFrameKeeper keeper(window, frames, QStringLiteral("main"), QSize(1320, 820), QSize(300, 200));
    keeper.show();
    // The window has its maximised frame, and the keeper has heard of that resize.
    ASSERT_TRUE(waitFor([&] { return window.isMaximized() && window.geometry() != normal; }));
    ASSERT_TRUE(keeper.keep());
    EXPECT_EQ(frames.frame(QStringLiteral("main")), (WindowFrame { normal, true }));

    window.showNormal();
    ASSERT_TRUE(waitFor([&] { return !window.isMaximized() && window.geometry() == normal; }));
    window.setGeometry(QRect(80, 90, 640, 480));
    ASSERT_TRUE(waitFor([&] { return window.geometry() == QRect(80, 90, 640, 480); }));
    window.close();
    EXPECT_EQ(frames.frame(QStringLiteral("main")), (WindowFrame { QRect(80, 90, 640, 480), false }));
}

} // namespace
} // namespace vellumbry::app::testing
