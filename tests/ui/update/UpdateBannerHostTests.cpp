#include "update-banner/UpdateBannerHost.h"
#include "update-banner/UpdateBannerView.h"
#include "update-banner/updater/StandardUserDriver.h"

#include "UpdateTestSupport.h"

#include "support/Screenshot.h"
#include "support/WaitFor.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using testing::offer;
using testing::waitFor;

// A main window with a menu bar, a toolbar and content, as the app's is.
class MainLike : public QMainWindow {
public:
    MainLike()
    {
        menuBar()->addMenu(QStringLiteral("File"));
        toolbar = addToolBar(QStringLiteral("Main"));
        toolbar->addAction(QStringLiteral("Send"));
        content = new QPushButton(QStringLiteral("Content"));
        setCentralWidget(content);
        resize(800, 500);
    }
    QToolBar* toolbar = nullptr;
    QPushButton* content = nullptr;
};

// A window of another kind: a form with a layout, as the settings window is.
class FormLike : public QWidget {
public:
    FormLike()
        : QWidget(nullptr, Qt::Window)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        field = new QPushButton(QStringLiteral("Field"), this);
        layout->addWidget(field);
        resize(560, 420);
    }
    QPushButton* field = nullptr;
};

class UpdateBannerHostTest : public ::testing::Test {
protected:
    ~UpdateBannerHostTest() override { testing::closeAllWindows(); }

    void showActive(QWidget& window)
    {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    UpdateBannerView* barIn(QWidget& window) const
    {
        for (auto* bar : window.findChildren<UpdateBannerView*>()) {
            if (bar->isVisibleTo(&window))
                return bar;
        }
        return nullptr;
    }
    // The window system takes its time to tell a window's new state back.
    void minimise(QWidget& window)
    {
        window.showMinimized();
        ASSERT_TRUE(waitFor([&] { return window.windowHandle()->windowStates().testFlag(Qt::WindowMinimized); }));
        // A minimised window is no longer active, as a window manager sees to.
        QApplication::setActiveWindow(nullptr);
    }
    void restore(QWidget& window)
    {
        window.showNormal();
        ASSERT_TRUE(waitFor([&] { return window.windowHandle()->windowStates() == Qt::WindowNoState; }));
        showActive(window);
    }
    bool holds(QWidget& window) const { return banner.host().window() == &window && barIn(window) != nullptr; }

    mutable UpdateBanner banner { std::make_shared<testing::FakeBadge>(), nullptr };
    std::vector<UpdateBannerChoice> answers;
};

TEST_F(UpdateBannerHostTest, aMainWindowGetsTheBarAsARowOfItsOwnUnderTheMenuBarAboveItsToolbar)
{
    MainLike window;
    showActive(window);
    const int contentTop = window.content->mapTo(&window, QPoint(0, 0)).y();
    banner.show(offer(), [](UpdateBannerChoice) {});
    ASSERT_TRUE(holds(window));
    QApplication::processEvents();
    UpdateBannerView* bar = barIn(window);
    const QRect shown(bar->mapTo(&window, QPoint(0, 0)), bar->size());
    EXPECT_EQ(shown.top(), window.menuBar()->geometry().bottom() + 1);
    EXPECT_LE(shown.bottom(), window.toolbar->geometry().top());
    EXPECT_GE(shown.width(), window.width() - 4);
    EXPECT_GE(bar->height(), UpdateBannerHost::minimumBarHeight);
    EXPECT_NE(banner.host().accessory(), nullptr);
    EXPECT_EQ(banner.host().overlay(), nullptr);
    // The content moved down to make room; the toolbar context menu doesn't offer the bar.
    EXPECT_EQ(window.content->mapTo(&window, QPoint(0, 0)).y(), contentTop + banner.host().accessory()->height());
    EXPECT_FALSE(window.findChild<QToolBar*>(QStringLiteral("UpdateBannerRow"))->toggleViewAction()->isVisible());
    testing::screenshot(&window, QStringLiteral("update-bar-main-window"));

    // Its buttons are in the window's Tab chain.
    bool reached = false;
    window.content->setFocus();
    for (int step = 0; step < 12 && !reached; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == bar->findChild<QPushButton*>(QStringLiteral("install"));
    }
    EXPECT_TRUE(reached);

    banner.finish(UpdateBannerChoice::later);
    QApplication::processEvents();
    EXPECT_EQ(barIn(window), nullptr);
    EXPECT_EQ(window.content->mapTo(&window, QPoint(0, 0)).y(), contentTop);
    EXPECT_EQ(banner.host().window(), nullptr);
    EXPECT_FALSE(banner.host().isObserving());
}

TEST_F(UpdateBannerHostTest, anotherTitledWindowMovesItsContentDownAndGetsItBack)
{
    FormLike window;
    showActive(window);
    banner.show(offer(), [](UpdateBannerChoice) {});
    ASSERT_TRUE(holds(window));
    QApplication::processEvents();
    const int height = banner.host().accessory()->height();
    EXPECT_GE(height, UpdateBannerHost::minimumBarHeight);
    EXPECT_EQ(banner.host().accessory()->geometry(), QRect(0, 0, window.width(), height));
    // The window's layout keeps to the room under the bar.
    EXPECT_EQ(window.contentsRect().top(), height);
    EXPECT_GE(window.field->geometry().top(), height);
    window.resize(700, 420);
    QApplication::processEvents();
    EXPECT_EQ(banner.host().accessory()->width(), 700);
    testing::screenshot(&window, QStringLiteral("update-bar-settings-like-window"));
    banner.host().removeBar();
    QApplication::processEvents();
    EXPECT_EQ(window.contentsRect(), window.rect());
}

TEST_F(UpdateBannerHostTest, anUntitledWindowGetsTheBarLaidOverTheTopOfItsContent)
{
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(&window);
    auto* content = new QPushButton(QStringLiteral("Content under the bar"), &window);
    layout->addWidget(content);
    window.resize(600, 300);
    showActive(window);
    const QRect under = content->geometry();
    banner.show(offer(), [](UpdateBannerChoice) {});
    ASSERT_TRUE(holds(window));
    QApplication::processEvents();
    QWidget* overlay = banner.host().overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(banner.host().accessory(), nullptr);
    EXPECT_EQ(window.children().last(), overlay); // above every other child
    EXPECT_EQ(overlay->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(overlay->width(), 600);
    EXPECT_GE(overlay->height(), UpdateBannerHost::minimumBarHeight);
    // The content is not moved: the bar covers its top.
    EXPECT_EQ(content->geometry(), under);
    window.resize(640, 300);
    QApplication::processEvents();
    EXPECT_EQ(overlay->width(), 640);
    testing::screenshot(&window, QStringLiteral("update-bar-overlay"));
}

TEST_F(UpdateBannerHostTest, theBarFollowsTheWindowsAsTheyGoAndComeBack)
{
    MainLike main;
    FormLike settings;
    showActive(main);
    settings.show();
    banner.show(offer(), [](UpdateBannerChoice) {});
    ASSERT_TRUE(holds(main));
    banner.host().observeWindows();
    EXPECT_TRUE(banner.host().isObserving());

    // Closing another window changes nothing.
    QWidget other(nullptr, Qt::Window);
    other.resize(400, 300);
    other.show();
    other.close();
    QApplication::processEvents();
    EXPECT_TRUE(holds(main));

    // Minimised: the bar goes to the other window once the main one is gone; restoring it
    // doesn't bring the bar back.
    minimise(main);
    EXPECT_EQ(banner.host().window(), nullptr);
    ASSERT_TRUE(waitFor([&] { return holds(settings); }));
    restore(main);
    QApplication::processEvents();
    EXPECT_TRUE(holds(settings));

    // Closing the last eligible window leaves the bar without one; the next window to become
    // active brings it back.
    minimise(main);
    settings.close();
    QApplication::processEvents();
    EXPECT_EQ(banner.host().window(), nullptr);
    restore(main);
    ASSERT_TRUE(waitFor([&] { return holds(main); }));

    // Once the offer is over no window gets it.
    banner.finish(UpdateBannerChoice::later);
    minimise(main);
    settings.show();
    showActive(settings);
    QApplication::processEvents();
    EXPECT_EQ(banner.host().window(), nullptr);
    EXPECT_EQ(barIn(settings), nullptr);
}

TEST_F(UpdateBannerHostTest, finishingKeepsTheFrameOfTheBarsWindowBeforeTheAnswerRuns)
{
    FormLike small;
    small.resize(300, 300); // too narrow for the bar
    small.show();
    MainLike main;
    main.move(40, 50);
    showActive(main);
    std::optional<QRectF> seen;
    banner.show(offer(), [&](UpdateBannerChoice) { seen = banner.lastFrame(); });
    ASSERT_TRUE(holds(main));
    banner.finish(UpdateBannerChoice::install);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, QRectF(main.frameGeometry()));

    // Without a bar in a window, the best window's frame; without one, none.
    banner.setAttachesToWindows(false);
    banner.show(offer(), [](UpdateBannerChoice) {});
    banner.finish(UpdateBannerChoice::later);
    EXPECT_EQ(banner.lastFrame(), QRectF(main.frameGeometry()));
    main.hide();
    banner.show(offer(), [](UpdateBannerChoice) {});
    banner.finish(UpdateBannerChoice::later);
    EXPECT_EQ(banner.lastFrame(), std::nullopt);
}

TEST_F(UpdateBannerHostTest, aPreviewShowsTheRunningAppWithoutTheUpdater)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    MainLike main;
    showActive(main);
    banner.showPreview(QStringLiteral("9.9"), QStringLiteral("Notes."));
    ASSERT_TRUE(banner.offer().has_value());
    EXPECT_EQ(banner.offer()->version, QStringLiteral("9.9"));
    EXPECT_EQ(banner.offer()->currentVersion, QStringLiteral("1.0"));
    EXPECT_EQ(banner.offer()->notesURL, std::nullopt);
    EXPECT_TRUE(holds(main));
    banner.finish(UpdateBannerChoice::install);
    EXPECT_FALSE(banner.offer().has_value());
}

TEST(UpdateBannerWindows, theUpdatersWindowsAreLeftOutAndCentredOverAFrame)
{
    QWidget updater(nullptr, Qt::Window);
    updater.setProperty(StandardUserDriver::updaterWindowProperty, true);
    updater.show();
    // A frame of 400 × 200, whatever the window system draws around the window.
    ASSERT_TRUE(waitFor([&] { return updater.frameGeometry() != updater.geometry() || updater.isVisible(); }));
    updater.resize(QSize(400, 200) - (updater.frameGeometry().size() - updater.size()));
    QWidget hiddenUpdater(nullptr, Qt::Window);
    hiddenUpdater.setProperty(StandardUserDriver::updaterWindowProperty, true);
    hiddenUpdater.resize(400, 200);
    hiddenUpdater.move(5, 5);
    QMainWindow app;
    app.resize(800, 600);
    app.move(10, 10);
    app.show();
    ASSERT_TRUE(waitFor([&] { return updater.frameGeometry().size() == QSize(400, 200); }));

    EXPECT_TRUE(UpdateBannerHost::isUpdaterWindow(updater));
    EXPECT_FALSE(UpdateBannerHost::isUpdaterWindow(app));
    EXPECT_TRUE(UpdateBannerHost::candidate(updater).isUpdaterWindow);
    // An updater's window of ordinary size is never the bar's, even in front.
    updater.activateWindow();
    EXPECT_EQ(UpdateBannerHost::bestWindow(), &app);

    UpdateBannerHost::centerUpdaterWindows(QRectF(100, 100, 801, 600));
    EXPECT_EQ(updater.frameGeometry().topLeft(), QPoint(301, 300));
    EXPECT_EQ(hiddenUpdater.pos(), QPoint(5, 5));
    EXPECT_EQ(app.pos(), QPoint(10, 10));
    testing::closeAllWindows();
}

} // namespace
} // namespace vellumbry::app
