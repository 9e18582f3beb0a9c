/*
 * Runs update checks end to end against a feed served over TLS on the local machine and looks at
 * what the user would see. FeedServer hands out the answers a test has set, and UpdaterTest builds
 * the controller and updater around them with make(). An offer then surfaces in the bar inside a
 * main window or in the updater's own dialog, while results of the check command without an offer
 * surface as an alert. Links land in a shared list instead of a browser, and settings live in a
 * temporary folder that outlasts repeated make() calls. A test sets the settings it needs first,
 * then calls make(), and calls openWindow() before anything that looks for the bar.
 */
#include "update-banner/UpdateBannerController.h"
#include "update-banner/UpdateBannerView.h"
#include "update-banner/Updater.h"
#include "update-banner/updater/StandardUserDriver.h"
#include "update-banner/updater/UpdateAlert.h"
#include "update-banner/updater/UpdateConfiguration.h"

#include "UpdateTestSupport.h"

#include "Settings.h"
#include "shell/UpdateBannerViews.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestHTTPServer.h"
#include "support/WaitFor.h"
#include "transport/HTTPClient.h"

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <mutex>

namespace vellumbry::app {
namespace {

using namespace std::chrono_literals;
using testing::visibleWindows;
using testing::waitFor;
using Exchange = vellumbry::testing::TestHTTPServer::Exchange;

QString appcast(const QString& items)
{
    // The text put in for %1 is not scanned again, so an item that itself contains a percent sign
    // stays as it is.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:appcast="https://wendlequay.com/xml/appcast"><channel>%1</channel></rss>)")
        .arg(items);
}

// Builds one feed item. The two-argument arg() fills both markers in a single pass, so each %1
// becomes the version and extra goes in untouched just before the closing tag. Inside CDATA the
// &amp; reaches the updater undecoded, so the notes have to be turned from HTML to text: this item
// must come out as "New", then a bullet with "Faster & calmer".
QString release(const QString& version, const QString& extra = {})
{
    return QStringLiteral(
        "<item><title>Vellumbry %1</title><link>https://wendlequay.com/vellumbry/%1</link>"
        "<description><![CDATA[<h2>New</h2><ul><li>Faster &amp; calmer</li></ul>]]></description>"
        "<appcast:version>%1</appcast:version>"
        "<appcast:releaseNotesLink>https://wendlequay.com/notes/%1</appcast:releaseNotesLink>%2</item>")
        .arg(version, extra);
}

// An update feed on a local TLS server, with what it answers set by each test.
class FeedServer {
public:
    // One canned reply. The defaults make an untouched feed answer 200 with an empty body, which
    // is not a readable appcast, so a test that needs a result has to set the feed first.
    struct Answer {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    FeedServer()
        : server_(
            [this](Exchange& exchange) {
                Answer answer;
                {
                    // The lock covers recording the request and copying the answer, and ends
                    // before the reply is sent. A slow connection therefore can't block a test
                    // that is calling requests() or changing the feed.
                    const std::lock_guard lock(mutex_);
                    requests_.push_back(exchange.request.method + " " + exchange.request.target);
                    answer = answerFor(exchange.request.method, exchange.request.target);
                }
                // A HEAD reply keeps the status and headers of the chosen answer but drops the
                // body, so one feed setting serves both the probe and the download.
                exchange.respond(answer.status, answer.headers, exchange.request.method == "HEAD" ? "" : answer.body);
            },
            vellumbry::testing::TestHTTPServer::TLS { identity_.certificatePEM(), identity_.keyPEM() })
    {
    }

    void offer(const QString& items) { setFeed({ 200, appcast(items).toStdString(), {} }); }
    void setFeed(Answer answer)
    {
        const std::lock_guard lock(mutex_);
        feed_ = std::move(answer);
    }
    // Sets a separate answer for HEAD requests; GET still gets the feed. With nullopt, HEAD falls
    // back to the feed's status and headers.
    void setProbe(std::optional<Answer> answer)
    {
        const std::lock_guard lock(mutex_);
        probe_ = std::move(answer);
    }
    std::vector<std::string> requests()
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    QUrl url(const std::string& path = "/appcast.xml") const { return QUrl(QString::fromStdString(server_.url(path))); }

private:
    // Picks the answer by precedence: the fixed paths first, then the probe, then the feed for
    // whatever is left. Callers must hold mutex_, since this reads feed_ and probe_ without
    // locking.
    Answer answerFor(const std::string& method, const std::string& target)
    {
        if (target == "/notes")
            return { 200, "<h2>Fixed &amp; faster</h2><ul><li>One</li></ul>", {} };
        if (target == "/moved-to-http")
            return { 301, {}, { { "Location", "http://127.0.0.1:9/appcast.xml" } } };
        // A relative Location keeps the redirect on this server and on HTTPS, unlike the absolute
        // http address above.
        if (target == "/moved")
            return { 302, {}, { { "Location", "/appcast.xml" } } };
        // Comes after the fixed paths, so a probe answer never replaces a redirect: HEAD /moved
        // gives 302 even while the probe is set to 404.
        if (method == "HEAD" && probe_)
            return *probe_;
        return feed_;
    }

    // Must be declared before server_, whose construction reads the certificate and key from it.
    vellumbry::testing::TestIdentity identity_ {
        { .commonName = "localhost", .dnsNames = { "localhost" }, .ipAddresses = { "127.0.0.1" } }
    };
    std::mutex mutex_; // guards feed_, probe_ and requests_, used by the server's connection threads
    Answer feed_;
    std::optional<Answer> probe_;
    std::vector<std::string> requests_;
    // Declared last so that it is built after the state its handler uses and destroyed before it.
    vellumbry::testing::TestHTTPServer server_;
};

// Fixture that owns the real banner, controller and updater, with fakes just at the edges: the
// badge, the clock, the opening of links and the feed server.
class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest() { QApplication::setApplicationDisplayName(QStringLiteral("Vellumbry")); }
    ~UpdaterTest() override
    {
        // The updater was built on a reference to the controller, so it has to go first. Windows
        // are closed while the members their callbacks capture still exist.
        updater.reset();
        controller.reset();
        testing::closeAllWindows();
    }

    // Builds a controller and updater for the given feed. Calling it again stands for a restart of
    // the app: the objects are new, but settings, clock, badge and banner carry over, so a skipped
    // version or the time of the last check is still known. It also picks up whatever client holds
    // at that moment, so a test that swaps the client must do so before calling this.
    void make(std::optional<QUrl> feed)
    {
        SoftwareUpdater::Configuration configuration;
        configuration.feedURL = std::move(feed);
        configuration.currentVersion = QStringLiteral("1.0");
        // The clock is read through the fixture on each call, so moving now forward affects a
        // controller that already exists.
        SoftwareUpdater::Services services { client, UpdateRecords(updateSettings),
            [this](const QUrl& url) { opened.push_back(url); }, [this] { return now; } };
        controller = std::make_unique<UpdateBannerController>(false, std::move(configuration), std::move(services),
            std::make_unique<StandardUserDriver>(
                QStringLiteral("Vellumbry"), QStringLiteral("1.0"), [this](const QUrl& url) { opened.push_back(url); }),
            banner);
        updater = std::make_unique<Updater>(*controller, client, [](const QString& title, const QString& message) {
            showUpdateAlert(nullptr, QStringLiteral("Vellumbry"), title, message, !message.isEmpty());
        });
    }
    void make() { make(server.url()); }

    // A main window, for the bar to go into.
    void openWindow()
    {
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QWidget(window.get()));
        window->resize(900, 500);
        window->show();
    }
    // The bar the banner put into the window, while it is there.
    UpdateBannerView* bar() const
    {
        // Needs openWindow() to have run, because window is null until then. A bar can remain a
        // child of the window after it is hidden, so visibility decides, not mere presence.
        for (auto* view : window->findChildren<UpdateBannerView*>()) {
            if (view->isVisible())
                return view;
        }
        return nullptr;
    }
    void click(const char* button)
    {
        // A failed ASSERT leaves this helper but not the calling test, which carries on with its
        // next line. The button is found by object name, not by its text.
        ASSERT_NE(bar(), nullptr) << button;
        QTest::mouseClick(bar()->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        QApplication::processEvents();
    }

    // True means that the check ended, not that it succeeded or found something: a feed answering
    // 500 gives true as well. Tests therefore look at the banner, dialog or alert afterwards.
    bool backgroundCheck()
    {
        controller->updater().checkInBackground();
        return waitFor([&] { return !controller->updater().isChecking(); });
    }
    QDialog* updateDialog()
    {
        // Takes the last match, and gives null when no dialog is showing, so tests can use it both
        // to wait for the dialog and to show that there is none.
        const auto dialogs = visibleWindows<QDialog>(QLatin1String(StandardUserDriver::updateDialogName));
        return dialogs.empty() ? nullptr : dialogs.back();
    }
    QMessageBox* alert()
    {
        const auto alerts = visibleWindows<QMessageBox>(QStringLiteral("updateAlert"));
        return alerts.empty() ? nullptr : alerts.back();
    }
    static QPushButton* buttonTitled(QWidget* parent, const QString& title)
    {
        // Matches the whole button text exactly and returns null if nothing matches.
        for (auto* button : parent->findChildren<QPushButton*>()) {
            if (button->text() == title)
                return button;
        }
        return nullptr;
    }
    std::optional<QString> badge() const { return badges->label(); }

    FeedServer server;
    // The predicate decides whether the test server's own certificate is accepted. With true the
    // feed can be read; a test further down swaps in false to get the certificate error.
    std::shared_ptr<HTTPClient> client = std::make_shared<HTTPClient>([] { return true; });
    vellumbry::testing::TempDir folder;
    // Backed by a real file, so a test can open a second Settings on the same path and see what
    // was written to disk rather than what is held in memory.
    Settings settings { folder.path() / "settings.json" };
    SettingsForUpdates updateSettings { settings };
    std::shared_ptr<testing::FakeBadge> badges = std::make_shared<testing::FakeBadge>();
    UpdateBanner banner { badges, nullptr, [this](const QUrl& url) { opened.push_back(url); } };
    // A fixed moment instead of the real time, so the delays computed from it can be compared
    // exactly.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point(1700000000s);
    // Collects links from the banner, the controller's services and the user driver alike.
    // Comparing the whole list therefore also shows that nothing else was opened.
    std::vector<QUrl> opened;
    std::unique_ptr<UpdateBannerController> controller;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(UpdaterTest, aBackgroundOfferGoesToTheBarAndEachAnswerReachesTheUpdater)
{
    // Two newer versions in one feed must lead to a single offer, for 1.2.
    server.offer(release("1.1") + release("1.2"));
    make();
    openWindow();
    ASSERT_TRUE(backgroundCheck());
    ASSERT_TRUE(banner.offer().has_value());
    EXPECT_EQ(banner.offer()->version, QStringLiteral("1.2"));
    EXPECT_EQ(banner.offer()->currentVersion, QStringLiteral("1.0"));
    EXPECT_EQ(banner.offer()->notes, QStringLiteral("New\n\u2022 Faster & calmer"));
    EXPECT_EQ(banner.offer()->notesURL, QUrl("https://wendlequay.com/notes/1.2"));
    EXPECT_EQ(badge(), QStringLiteral("1"));
    EXPECT_EQ(updateDialog(), nullptr);
    EXPECT_NE(bar(), nullptr);

    // Skip: remembered in the settings file, and not offered again in the background.
    click("skip");
    EXPECT_FALSE(banner.offer().has_value());
    EXPECT_EQ(badge(), std::nullopt);
    EXPECT_FALSE(controller->userDriver().isHolding());
    EXPECT_EQ(Settings(settings.file()).stringValue("skippedUpdateVersion"), QStringLiteral("1.2"));
    // The feed is unchanged and still holds 1.2, so the missing offer comes from the remembered
    // skip alone.
    ASSERT_TRUE(backgroundCheck());
    EXPECT_FALSE(banner.offer().has_value());

    // A later version shows again; Later answers without opening anything.
    server.offer(release("1.2") + release("1.3"));
    ASSERT_TRUE(backgroundCheck());
    ASSERT_TRUE(banner.offer().has_value());
    EXPECT_EQ(banner.offer()->version, QStringLiteral("1.3"));
    click("later");
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(controller->updater().isOffering());

    // Where this copy can't replace itself, Install opens the release page, and nothing else.
    ASSERT_TRUE(backgroundCheck());
    // The same 1.3 is back in the bar because Later, unlike Skip, is not remembered. Later opened
    // no link either, so the list compared below holds just the one from Install.
    click("install");
    EXPECT_EQ(opened, std::vector<QUrl> { QUrl("https://wendlequay.com/vellumbry/1.3") });
    EXPECT_FALSE(controller->updater().isOffering());
}

TEST_F(UpdaterTest, withoutAWindowForTheBarABackgroundOfferUsesTheUpdatersWindowAndTheBadge)
{
    server.offer(release("1.2"));
    // There is deliberately no openWindow() here. For the same reason this test must not call
    // bar(), which would follow a null window.
    make();
    ASSERT_TRUE(backgroundCheck());
    EXPECT_FALSE(banner.offer().has_value());
    QDialog* dialog = updateDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(badge(), QStringLiteral("1"));
    EXPECT_NE(dialog->findChild<QLabel*>(), nullptr);

    QTest::mouseClick(buttonTitled(dialog, "Later"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(updateDialog(), nullptr);
    EXPECT_EQ(badge(), std::nullopt);
    EXPECT_FALSE(controller->updater().isOffering());
}

TEST_F(UpdaterTest, criticalAndInformationOnlyUpdatesNeverUseTheBar)
{
    for (const char* flag : { "<appcast:critical/>", "<appcast:informationOnly/>" }) {
        server.offer(release("1.2", flag));
        make();
        openWindow();
        ASSERT_TRUE(backgroundCheck());
        EXPECT_FALSE(banner.offer().has_value()) << flag;
        ASSERT_NE(updateDialog(), nullptr) << flag;
        // Later rather than Skip: settings outlive make(), so skipping 1.2 on the first pass would
        // hide it from the background check on the second. Answering also removes the dialog, so
        // the next pass can't mistake it for its own.
        QTest::mouseClick(buttonTitled(updateDialog(), "Later"), Qt::LeftButton);
        QApplication::processEvents();
    }
}

TEST_F(UpdaterTest, aCheckTheUserStartsUsesTheUpdatersWindowEvenForASkippedVersion)
{
    settings.set("skippedUpdateVersion", "1.2");
    server.offer(release("1.2"));
    make();
    openWindow();
    controller->checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return updateDialog() != nullptr; }));
    EXPECT_FALSE(banner.offer().has_value());
    // The badge belongs to offers found in the background; a check the user started leaves it
    // empty.
    EXPECT_EQ(badge(), std::nullopt);

    QTest::mouseClick(buttonTitled(updateDialog(), "Install"), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<QUrl> { QUrl("https://wendlequay.com/vellumbry/1.2") });
}

TEST_F(UpdaterTest, askingAgainWhileTheBarOffersMovesTheOfferToTheUpdatersWindow)
{
    server.offer(release("1.2"));
    make();
    openWindow();
    ASSERT_TRUE(backgroundCheck());
    ASSERT_TRUE(banner.offer().has_value());
    const auto requests = server.requests().size();

    controller->checkForUpdates();
    QApplication::processEvents();
    // An equal count means that the waiting offer was handed over to the dialog without asking the
    // feed again.
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_FALSE(banner.offer().has_value());
    EXPECT_EQ(badge(), std::nullopt);
    ASSERT_NE(updateDialog(), nullptr);
    QTest::mouseClick(buttonTitled(updateDialog(), "Skip This Version"), Qt::LeftButton);
    // Skipping in the dialog writes the same setting as skipping in the bar.
    EXPECT_EQ(settings.stringValue("skippedUpdateVersion"), QStringLiteral("1.2"));
    EXPECT_FALSE(controller->updater().isOffering());
}

TEST_F(UpdaterTest, aBackgroundCheckThatFailsOrFindsNothingShowsNothing)
{
    make();
    openWindow();
    // Three ways to have nothing to offer: a server error, a successful reply that isn't an
    // appcast, and a valid feed whose newest version, 1.0, is the one already running. All three
    // run on the same controller, so a failed check must not stop the next one.
    for (const FeedServer::Answer& answer :
        { FeedServer::Answer { 500, "oops", {} }, FeedServer::Answer { 200, "<html>portal</html>", {} },
            FeedServer::Answer { 200, appcast(release("1.0")).toStdString(), {} } }) {
        server.setFeed(answer);
        ASSERT_TRUE(backgroundCheck());
        QApplication::processEvents();
        EXPECT_EQ(alert(), nullptr) << answer.body;
        EXPECT_EQ(updateDialog(), nullptr) << answer.body;
        EXPECT_FALSE(banner.offer().has_value()) << answer.body;
    }
}

// The "Check for Updates…" command: a newer version, none, a feed that can't be read, and a
// build without a feed.
TEST_F(UpdaterTest, theCheckCommandShowsAnUpdateFound)
{
    server.offer(release("1.2"));
    make();
    updater->checkForUpdates();
    // A second request while the first is still running must not start another check. The list
    // below shows this: one HEAD as the probe and one GET for the feed, not two of each.
    updater->checkForUpdates();
    EXPECT_TRUE(updater->isChecking());
    ASSERT_TRUE(waitFor([&] { return updateDialog() != nullptr; }));
    EXPECT_EQ(server.requests(), (std::vector<std::string> { "HEAD /appcast.xml", "GET /appcast.xml" }));
    EXPECT_NE(buttonTitled(updateDialog(), "Install"), nullptr);
    bool namesTheVersion = false;
    for (const QLabel* label : updateDialog()->findChildren<QLabel*>())
        namesTheVersion = namesTheVersion || label->text() == QStringLiteral("Vellumbry 1.2 is available");
    EXPECT_TRUE(namesTheVersion);
}

TEST_F(UpdaterTest, notesThatTheFeedOnlyLinksToAreFetchedForTheUpdateWindow)
{
    // This item has no description, just a link to the server's /notes path, so the text has to
    // come from a second download.
    server.offer(
        QStringLiteral("<item><title>Vellumbry 1.2</title><link>https://wendlequay.com/vellumbry/1.2</link>"
                       "<appcast:version>1.2</appcast:version><appcast:releaseNotesLink>%1</appcast:releaseNotesLink>"
                       "</item>")
            .arg(server.url("/notes").toString()));
    make();
    controller->checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return updateDialog() != nullptr; }));
    // The dialog can be up before its notes arrive, hence a second wait. The heading becomes a
    // line, the list item a bullet and &amp; a plain ampersand.
    ASSERT_TRUE(waitFor([&] {
        auto* notes = updateDialog()->findChild<QLabel*>(QStringLiteral("notes"));
        return notes && notes->text() == QStringLiteral("Fixed & faster\n\u2022 One");
    })) << "the notes behind the link never showed";
}

TEST_F(UpdaterTest, theCheckCommandSaysWhenTheAppIsUpToDate)
{
    server.offer(release("1.0"));
    make();
    updater->checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->text(), QStringLiteral("You’re up to date"));
    EXPECT_EQ(alert()->informativeText(),
        QStringLiteral("Vellumbry 1.0 is the newest version. Vellumbry checks for updates on its own and will let you "
                       "know when there’s a new one."));
}

TEST_F(UpdaterTest, theCheckCommandSaysWhenItCouldNotCheckAndWhy)
{
    // The arrange step is stored and run later, in list order, because the cases share one server
    // and client. The certificate case has to stay last, since it replaces the client with one
    // that refuses the server.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        QString why;
    };
    std::vector<Case> cases;
    // A missing or gone feed is no proof of being up to date; the server answered, so the
    // connection is not to blame.
    for (const int status : { 404, 410, 500 }) {
        // The status is set for HEAD alone, so a failing probe must end the check with that
        // status. The value is captured by copy because the closure runs after this loop has
        // ended.
        cases.push_back({ std::to_string(status),
            [this, status] {
                server.setProbe(FeedServer::Answer { status, {}, {} });
                make();
            },
            QStringLiteral("The update feed answered with status %1.").arg(status) });
    }
    // Nobody listening: it says that the server couldn't be reached, and the connection is the
    // likely cause.
    cases.push_back({ "nobody listening", [this] { make(QUrl(QStringLiteral("https://127.0.0.1:9/appcast.xml"))); },
        QStringLiteral("Vellumbry couldn’t reach the update server at 127.0.0.1:9. Check your internet connection and "
                       "try again.") });
    // A server whose certificate the app can't trust is no matter of the connection: it says so.
    // (This client trusts the test server's own certificate no more than any other.)
    cases.push_back({ "an untrusted certificate",
        [this] {
            // Clears the 500 left by the last status case.
            server.setProbe(std::nullopt);
            client = std::make_shared<HTTPClient>([] { return false; });
            make();
        },
        QStringLiteral("The server’s certificate was signed by an unknown authority.") });
    for (const Case& failing : cases) {
        failing.arrange();
        updater->checkForUpdates();
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; })) << failing.name;
        EXPECT_EQ(alert()->text(), QStringLiteral("Couldn’t check for updates")) << failing.name;
        // The reason comes first and a fixed sentence follows, as in "The update feed answered
        // with status 404. Vellumbry also checks on its own about once a day."
        EXPECT_EQ(alert()->informativeText().toStdString(),
            (failing.why + QStringLiteral(" Vellumbry also checks on its own about once a day.")).toStdString())
            << failing.name;
        // An alert left open would satisfy the wait of the next case at once, and its text would
        // be compared with the wrong reason.
        alert()->close();
        QApplication::processEvents();
        EXPECT_FALSE(updater->isChecking()) << failing.name;
    }
}

TEST_F(UpdaterTest, theCheckCommandWithoutAFeedSaysSoInOneLine)
{
    make(std::nullopt);
    updater->checkForUpdates();
    // No wait is needed: without a feed there is nothing to ask, and the alert is up when
    // checkForUpdates() returns.
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(),
        QStringLiteral("This build of Vellumbry has no update feed, so it doesn’t check for updates."));
    EXPECT_EQ(alert()->informativeText(), QString());
    EXPECT_FALSE(updater->isChecking());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterTest, aFeedThatOnlyAnswersGETStillCounts)
{
    server.offer(release("1.0"));
    // These two statuses say that the server doesn't support HEAD, not that the feed is gone, so
    // the check must go on to GET and read version 1.0 there. Compare 404, 410 and 500, which end
    // the check when the probe gets them.
    for (const int status : { 405, 501 }) {
        server.setProbe(FeedServer::Answer { status, {}, {} });
        make();
        updater->checkForUpdates();
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; })) << status;
        EXPECT_EQ(alert()->text(), QStringLiteral("You’re up to date")) << status;
        alert()->close();
        QApplication::processEvents();
    }
}

TEST_F(UpdaterTest, redirectsAreFollowedOnlyWhileTheyStayOnHTTPS)
{
    server.offer(release("1.2"));
    // The 302 leads to /appcast.xml on the same HTTPS server, so the offer of 1.2 is found there.
    make(server.url("/moved"));
    controller->checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return updateDialog() != nullptr; }));
    QTest::mouseClick(buttonTitled(updateDialog(), "Later"), Qt::LeftButton);

    make(server.url("/moved-to-http"));
    controller->checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->text(), QStringLiteral("Couldn’t check for updates"));
    // The reported status is the redirect's own 301. Had it been followed, the failure would have
    // been about the address it points to.
    EXPECT_EQ(alert()->informativeText(), QStringLiteral("The update feed answered with status 301."));
}

TEST_F(UpdaterTest, checksAreDueADayAfterTheLastOneAndEachCheckIsRecorded)
{
    settings.set("automaticallyChecksForUpdates", true);
    make();
    controller->start();
    ASSERT_TRUE(controller->updater().scheduledDelay().has_value());
    // With no check on record the first one is due almost at once, after two seconds.
    EXPECT_EQ(*controller->updater().scheduledDelay(), 2s);

    settings.set("lastUpdateCheck", std::chrono::duration<double>((now - 1h).time_since_epoch()).count());
    make();
    controller->start();
    // A day less the hour already gone by: 24 h - 1 h = 23 h.
    EXPECT_EQ(*controller->updater().scheduledDelay(), 23h);

    // A record from the future, as after the clock was set back, counts as no record. Taken at
    // face value it would put the next check off for 25 hours.
    settings.set("lastUpdateCheck", std::chrono::duration<double>((now + 1h).time_since_epoch()).count());
    make();
    controller->start();
    EXPECT_EQ(*controller->updater().scheduledDelay(), 2s);

    server.offer(release("1.0"));
    now += 5min;
    ASSERT_TRUE(backgroundCheck());
    // The moved clock must show up in the file as seconds since the epoch: 1700000000 + 300 =
    // 1700000300. The next check is then a full day away, counted from this one.
    EXPECT_DOUBLE_EQ(Settings(settings.file()).value("lastUpdateCheck").toDouble(),
        std::chrono::duration<double>(now.time_since_epoch()).count());
    EXPECT_EQ(*controller->updater().scheduledDelay(), 24h);
}

// A background check that failed is not the day's check: the next start checks again.
TEST_F(UpdaterTest, aBackgroundCheckThatFailedIsTriedAgainAtTheNextStart)
{
    settings.set("automaticallyChecksForUpdates", true);
    for (const FeedServer::Answer& answer :
        { FeedServer::Answer { 500, "oops", {} }, FeedServer::Answer { 200, "<html>portal</html>", {} } }) {
        server.setFeed(answer);
        make();
        ASSERT_TRUE(backgroundCheck()) << answer.body;
        EXPECT_FALSE(Settings(settings.file()).contains("lastUpdateCheck")) << answer.body;
        // Stands for the next start of the app. As the failed check left no time behind, the short
        // first delay applies again rather than 24 hours.
        make();
        controller->start();
        ASSERT_TRUE(controller->updater().scheduledDelay().has_value()) << answer.body;
        EXPECT_EQ(*controller->updater().scheduledDelay(), 2s) << answer.body;
    }
}

TEST_F(UpdaterTest, aFeedThatIsNotHTTPSIsNeverRead)
{
    make(QUrl(QStringLiteral("http://127.0.0.1:9/appcast.xml")));
    controller->start();
    // controller->start() takes the refusal quietly and leaves nothing scheduled, whereas starting
    // the inner updater directly, as below, throws.
    EXPECT_FALSE(controller->updater().scheduledDelay().has_value());
    EXPECT_THROW(controller->updater().start(), UpdaterError);

    updater->checkForUpdates();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), QStringLiteral("Couldn’t check for updates"));
    EXPECT_FALSE(updater->isChecking());
}

TEST(UpdateConfiguration, aTestFeedIsReadOnlyByATestBuild)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VELLUMBRY_TEST_UPDATE_FEED"), QStringLiteral("https://127.0.0.1:1234/a.xml"));
    // With the test flag off, the variable in the environment is ignored: no feed results,
    // although one is set there.
    const auto release = UpdateConfiguration::resolve({}, {}, false, environment, "1.0", {});
    EXPECT_EQ(release.feedURL, std::nullopt);
    EXPECT_FALSE(release.trustsLocalTestServer);
    EXPECT_EQ(release.currentVersion, QStringLiteral("1.0"));

    const auto test = UpdateConfiguration::resolve(
        QStringLiteral("https://wendlequay.com/appcast.xml"), {}, true, environment, "1.0", QStringLiteral("1.1"));
    // In a test build the environment's feed wins over the built-in one, and the last argument,
    // 1.1, replaces the version 1.0.
    EXPECT_EQ(test.feedURL, QUrl("https://127.0.0.1:1234/a.xml"));
    EXPECT_TRUE(test.trustsLocalTestServer);
    EXPECT_EQ(test.currentVersion, QStringLiteral("1.1"));

    const auto built = UpdateConfiguration::resolve(
        QStringLiteral("https://wendlequay.com/appcast.xml"), {}, true, QProcessEnvironment(), "1.0", {});
    // The flag is still on, but without the variable the built-in feed is used and the local
    // server is not trusted. That trust comes with the environment's feed, not with the test build
    // as such.
    EXPECT_EQ(built.feedURL, QUrl("https://wendlequay.com/appcast.xml"));
    EXPECT_FALSE(built.trustsLocalTestServer);
}

} // namespace
} // namespace vellumbry::app
