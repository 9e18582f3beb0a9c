/*
 * Drives UpdateBannerUserDriver, which stands between the updater and the standard driver. Most
 * calls pass straight through, with callbacks that lead back to the updater. An offer may instead
 * be held in the bar, where banner.finish turns the bar's choice into the reply the updater waits
 * for. Choosing install there also keeps the frame of the bar's window, over which the updater's
 * later windows are centred until the update is dismissed. The tests play the updater on one side
 * and the standard driver on the other.
 */
#include "update-banner/UpdateBannerHost.h"
#include "update-banner/UpdateBannerUserDriver.h"
#include "update-banner/updater/StandardUserDriver.h"

#include "UpdateTestSupport.h"

#include "support/WaitFor.h"

#include <QMainWindow>

#include <gtest/gtest.h>

#include <cmath>

namespace vellumbry::app {
namespace {

using testing::waitFor;

// The standard driver as the banner's driver sees it: every call written down, every callback
// kept for the test to call; the progress calls show a window of the updater's own.
class RecordingDriver final : public UserDriver {
public:
    // The callback is moved into a member and not called, so the test decides when the user
    // answers.
    void showUpdatePermissionRequest(const UpdatePermissionRequest&, PermissionReply reply) override
    {
        calls.push_back("permission");
        permissionReply = std::move(reply);
    }
    void showUserInitiatedUpdateCheck(Cancellation cancel) override
    {
        calls.push_back("checking");
        cancellation = std::move(cancel);
    }
    void showUpdateFound(const AppcastItem& item, const UpdateState&, Reply reply) override
    {
        calls.push_back("found " + item.version.toStdString());
        // The parameter hides the member of the same name, hence this->.
        this->reply = std::move(reply);
    }
    void showUpdateReleaseNotes(const QByteArray& notes) override { calls.push_back("notes " + notes.toStdString()); }
    void showUpdateReleaseNotesFailedToDownload(const QString& message) override
    {
        calls.push_back("notes failed " + message.toStdString());
    }
    void showUpdateNotFound(Acknowledgement acknowledge) override
    {
        calls.push_back("not found");
        acknowledgement = std::move(acknowledge);
    }
    void showUpdaterError(const QString& message, Acknowledgement acknowledge) override
    {
        calls.push_back("error " + message.toStdString());
        acknowledgement = std::move(acknowledge);
    }
    void showDownloadInitiated(Cancellation cancel) override
    {
        calls.push_back("download");
        cancellation = std::move(cancel);
        // Marked with the updater's property so that the host counts it among the windows to
        // centre. It starts at (0, 0), so a window nobody moved is easy to tell from a centred
        // one. A second download replaces the first window.
        window = std::make_unique<QWidget>(nullptr, Qt::Dialog);
        window->setProperty(StandardUserDriver::updaterWindowProperty, true);
        window->resize(400, 200);
        window->move(0, 0);
        window->show();
    }
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override
    {
        calls.push_back("expect " + std::to_string(length));
    }
    void showDownloadDidReceiveData(std::uint64_t length) override
    {
        calls.push_back("data " + std::to_string(length));
    }
    void showDownloadDidStartExtractingUpdate() override
    {
        calls.push_back("extract");
        // Moved away on purpose: a window left where the last step centred it would pass even if
        // this step didn't centre it. A download must have been started first, since that is what
        // creates the window.
        window->move(0, 0);
    }
    void showExtractionReceivedProgress(double fraction) override
    {
        // Whole percent, cut off and not rounded: 0.5 becomes "extracted 50".
        calls.push_back("extracted " + std::to_string(static_cast<int>(fraction * 100)));
    }
    void showReadyToInstallAndRelaunch(Reply ready) override
    {
        calls.push_back("ready");
        // Takes the slot that showUpdateFound uses too, so the reply to the offer is gone from
        // here on.
        reply = std::move(ready);
        window->move(0, 0);
    }
    void showInstallingUpdate(bool terminated, Retry again) override
    {
        calls.push_back(std::string("installing ") + (terminated ? "terminated" : "running"));
        retry = std::move(again);
    }
    void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledge) override
    {
        calls.push_back(std::string("installed ") + (relaunched ? "relaunched" : "not relaunched"));
        acknowledgement = std::move(acknowledge);
    }
    void showInstallationInterrupted(const QString& message, Acknowledgement acknowledge) override
    {
        calls.push_back("interrupted " + message.toStdString());
        acknowledgement = std::move(acknowledge);
    }
    void showUpdateInFocus() override { calls.push_back("focus"); }
    void dismissUpdateInstallation() override { calls.push_back("dismiss"); }

    std::vector<std::string> calls;
    // Each slot keeps the latest callback alone. The check and the download share cancellation,
    // and four kinds of message share acknowledgement, so a test must call one before the next
    // step overwrites it.
    PermissionReply permissionReply;
    Reply reply;
    Cancellation cancellation;
    Acknowledgement acknowledgement;
    Retry retry;
    std::unique_ptr<QWidget> window;
};

// An ordinary update: neither critical nor information-only is set, so its route depends on the
// state and the windows.
AppcastItem item(const QString& version = QStringLiteral("1.2"))
{
    AppcastItem item;
    item.version = version;
    item.displayVersion = version;
    item.releasePage = QUrl(QStringLiteral("https://wendlequay.com/vellumbry/") + version);
    return item;
}

class BannerDriverTest : public ::testing::Test {
protected:
    BannerDriverTest()
    {
        auto recording = std::make_unique<RecordingDriver>();
        // The plain pointer is taken before ownership moves to the driver; it is valid as long as
        // the driver lives.
        standard = recording.get();
        driver = std::make_unique<UpdateBannerUserDriver>(std::move(recording), banner, QStringLiteral("1.0"));
        // The odd width makes centring land on half a pixel, so the rounding is tested too.
        window.resize(801, 600);
        window.move(100, 100);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // EXPECT and not ASSERT, because ASSERT returns from the function and can't be used in a
        // constructor. The wait matters, as the offers that follow need a window for the bar.
        EXPECT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
    }
    // Runs before the members are destroyed, so the windows close while the banner and the driver
    // still exist.
    ~BannerDriverTest() override { testing::closeAllWindows(); }

    // An offer of the background check, held in the bar, and the replies it got.
    void offerInBar()
    {
        // The false says that the user didn't ask for the check, which the bar requires. Choices
        // are collected in replies in the order they arrive.
        driver->showUpdateFound(item(), { false, 0, UpdateInstallWay::inPlace },
            [this](UpdateUserChoice choice) { replies.push_back(choice); });
        // A failing ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(driver->isHolding());
        ASSERT_EQ(banner.host().window(), &window);
    }
    // The corner of the frame, decorations included, as centring works on frames. It needs the
    // window that showDownloadInitiated creates.
    QPoint updaterWindowAt() const { return standard->window->frameGeometry().topLeft(); }

    // The order matters: the banner is built with the badge and the driver refers to the banner,
    // so on destruction the driver goes first, then the banner, then the badge.
    std::shared_ptr<testing::FakeBadge> badge = std::make_shared<testing::FakeBadge>();
    UpdateBanner banner { badge, nullptr };
    RecordingDriver* standard = nullptr;
    std::unique_ptr<UpdateBannerUserDriver> driver;
    QMainWindow window;
    std::vector<UpdateUserChoice> replies;
};

TEST_F(BannerDriverTest, everyCallbackReachesTheStandardDriverWithACallbackThatAnswersTheUpdater)
{
    std::vector<std::string> answered;
    driver->showUpdatePermissionRequest({},
        [&](UpdatePermissionResponse response) { answered.push_back(response.automaticallyChecks ? "yes" : "no"); });
    // Plays the user's answer in the standard window: true has to travel back through the driver's
    // callback and arrive as "yes". The steps below follow the same pattern, each calling its
    // callback before the slot is used again.
    standard->permissionReply({ true });
    driver->showUserInitiatedUpdateCheck([&] { answered.push_back("cancel check"); });
    standard->cancellation();
    driver->showUpdateReleaseNotes("<p>Notes</p>");
    driver->showUpdateReleaseNotesFailedToDownload(QStringLiteral("gone"));
    driver->showUpdateNotFound([&] { answered.push_back("ok not found"); });
    standard->acknowledgement();
    driver->showUpdaterError(QStringLiteral("Broken."), [&] { answered.push_back("ok error"); });
    standard->acknowledgement();
    driver->showDownloadInitiated([&] { answered.push_back("cancel download"); });
    standard->cancellation();
    driver->showDownloadDidReceiveExpectedContentLength(1000);
    driver->showDownloadDidReceiveData(600);
    driver->showDownloadDidStartExtractingUpdate();
    driver->showExtractionReceivedProgress(0.5);
    driver->showReadyToInstallAndRelaunch([&](UpdateUserChoice choice) {
        answered.push_back(choice == UpdateUserChoice::install ? "install" : "other");
    });
    standard->reply(UpdateUserChoice::install);
    driver->showInstallingUpdate(false, [&] { answered.push_back("retry"); });
    standard->retry();
    driver->showUpdateInstalledAndRelaunched(true, [&] { answered.push_back("ok installed"); });
    standard->acknowledgement();
    driver->showInstallationInterrupted(QStringLiteral("Undone."), [&] { answered.push_back("ok interrupted"); });
    standard->acknowledgement();
    // Nothing is held in the bar here, so the request for focus goes through alone, with no
    // "found" before it.
    driver->showUpdateInFocus();
    driver->dismissUpdateInstallation();

    EXPECT_EQ(standard->calls,
        (std::vector<std::string> { "permission", "checking", "notes <p>Notes</p>", "notes failed gone", "not found",
            "error Broken.", "download", "expect 1000", "data 600", "extract", "extracted 50", "ready",
            "installing running", "installed relaunched", "interrupted Undone.", "focus", "dismiss" }));
    // One answer for each of the nine calls that carry a callback, in the order they were called;
    // a callback run twice or lost would show up here.
    EXPECT_EQ(answered,
        (std::vector<std::string> { "yes", "cancel check", "ok not found", "ok error", "cancel download", "install",
            "retry", "ok installed", "ok interrupted" }));
}

TEST_F(BannerDriverTest, installInTheBarCentresTheUpdatersWindowsOverTheBarsWindowAtEachStep)
{
    offerInBar();
    // Read before the answer, while the bar is still in the window; installFrame has to equal it
    // afterwards.
    const QRectF frame(window.frameGeometry());
    banner.finish(UpdateBannerChoice::install);
    EXPECT_EQ(replies, std::vector<UpdateUserChoice> { UpdateUserChoice::install });
    EXPECT_EQ(driver->installFrame(), frame);

    driver->showDownloadInitiated([] {});
    // Read after the window is shown, because the frame depends on what the window system draws
    // around it.
    const QSize size = standard->window->frameGeometry().size();
    // Without decorations the bar's window is 801 wide at x = 100, so its centre is 500.5; less
    // half of 400 that is 300.5, which rounds to 301. Vertically 100 + 300 - 100 gives 300.
    const QPoint centred(static_cast<int>(std::round(frame.center().x() - size.width() / 2.0)),
        static_cast<int>(std::round(frame.center().y() - size.height() / 2.0)));
    EXPECT_EQ(updaterWindowAt(), centred);
    driver->showDownloadDidStartExtractingUpdate(); // the recording driver moves it away first
    EXPECT_EQ(updaterWindowAt(), centred);
    driver->showReadyToInstallAndRelaunch([](UpdateUserChoice) {});
    EXPECT_EQ(updaterWindowAt(), centred);

    // Dismissing ends the install and forgets the frame, so the next download's window stays at
    // (0, 0) where it was put.
    driver->dismissUpdateInstallation();
    EXPECT_EQ(driver->installFrame(), std::nullopt);
    driver->showDownloadInitiated([] {});
    EXPECT_EQ(updaterWindowAt(), QPoint(0, 0));
}

TEST_F(BannerDriverTest, laterSkipAndTheFullWindowAnswerOnceAndMoveNoWindow)
{
    // The bar's later reaches the updater as dismiss and skip as skip. Neither sets an install
    // frame, so the download window after them isn't moved.
    offerInBar();
    banner.finish(UpdateBannerChoice::later);
    offerInBar();
    banner.finish(UpdateBannerChoice::skip);
    EXPECT_EQ(replies, (std::vector<UpdateUserChoice> { UpdateUserChoice::dismiss, UpdateUserChoice::skip }));
    EXPECT_EQ(driver->installFrame(), std::nullopt);
    driver->showDownloadInitiated([] {});
    EXPECT_EQ(updaterWindowAt(), QPoint(0, 0));

    // Asking to see it while the bar shows it: the bar and its badge go, the standard window
    // gets the same reply.
    offerInBar();
    EXPECT_EQ(badge->label(), QStringLiteral("1"));
    driver->showUpdateInFocus();
    EXPECT_FALSE(banner.offer().has_value());
    EXPECT_EQ(badge->label(), std::nullopt);
    // The order counts: the standard driver must be given the held offer before it is asked to
    // bring it to the front.
    EXPECT_EQ(std::vector<std::string>(standard->calls.end() - 2, standard->calls.end()),
        (std::vector<std::string> { "found 1.2", "focus" }));
    // The standard window now answers through the reply the bar held: the two earlier replies
    // become three.
    standard->reply(UpdateUserChoice::install);
    EXPECT_EQ(replies.back(), UpdateUserChoice::install);
    EXPECT_EQ(replies.size(), 3u);
    // A late click of a bar that is gone answers nothing.
    driver->handle(UpdateBannerChoice::later);
    EXPECT_EQ(replies.size(), 3u);
}

TEST_F(BannerDriverTest, dismissingWhileTheBarOffersRemovesItWithoutAnAnswer)
{
    offerInBar();
    // Withdrawing, unlike finishing, doesn't record a frame, so the value from before must still
    // be there at the end.
    const auto frameBefore = banner.lastFrame();
    driver->dismissUpdateInstallation();
    EXPECT_FALSE(driver->isHolding());
    EXPECT_FALSE(banner.offer().has_value());
    EXPECT_EQ(banner.host().window(), nullptr);
    EXPECT_EQ(badge->label(), std::nullopt);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(banner.lastFrame(), frameBefore);

    // A second offer while one is held replaces it; the first reply is never called.
    offerInBar();
    // This reply notes skip whatever it is given, as a marker. The bar answers install, so a skip
    // in the list shows that the second reply ran; the first would have added install.
    driver->showUpdateFound(
        item(QStringLiteral("1.3")), {}, [this](UpdateUserChoice) { replies.push_back(UpdateUserChoice::skip); });
    banner.finish(UpdateBannerChoice::install);
    EXPECT_EQ(replies, std::vector<UpdateUserChoice> { UpdateUserChoice::skip });
}

TEST_F(BannerDriverTest, offersTheBarCannotTakeGoToTheStandardWindowWithABadgeForBackgroundChecks)
{
    // User-initiated: no badge, no bar.
    driver->showUpdateFound(item(), { true, 0, UpdateInstallWay::inPlace }, [](UpdateUserChoice) {});
    EXPECT_FALSE(banner.offer().has_value());
    EXPECT_EQ(badge->label(), std::nullopt);
    // Critical or information-only, or no window to hold the bar: the standard window, with the badge.
    auto critical = item();
    critical.critical = true;
    // The empty state stands for a background check, so the critical flag alone keeps the offer
    // out of the bar.
    driver->showUpdateFound(critical, {}, [](UpdateUserChoice) {});
    EXPECT_FALSE(banner.offer().has_value());
    EXPECT_EQ(badge->label(), QStringLiteral("1"));
    // The badge was set for an offer the bar didn't hold, and dismissing has to clear it all the
    // same.
    driver->dismissUpdateInstallation();
    EXPECT_EQ(badge->label(), std::nullopt);
    // With its one app window hidden the host has nowhere to put the bar, so an ordinary offer
    // goes the standard way as well.
    window.hide();
    driver->showUpdateFound(item(), {}, [](UpdateUserChoice) {});
    EXPECT_FALSE(banner.offer().has_value());
    EXPECT_EQ(badge->label(), QStringLiteral("1"));
    // All three offers, user-initiated, critical and without a window, must have reached the
    // standard driver, each once.
    EXPECT_EQ(std::count_if(standard->calls.begin(), standard->calls.end(),
                  [](const std::string& call) { return call.starts_with("found"); }),
        3);
}

} // namespace
} // namespace vellumbry::app
