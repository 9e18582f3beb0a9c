#include "RealApp.h"

#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestHTTPServer.h"
#include "support/WaitFor.h"

#include "base/AtomicFile.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <mutex>

namespace vellumbry::app {
namespace {

using namespace std::chrono_literals;
using testing::RealApp;
using testing::settle;
using testing::waitFor;

// An update feed on a local TLS server offering version 1.2 of the app, which runs as 1.0.
class LocalFeed {
public:
    LocalFeed()
        : server_(
            [this](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
                {
                    const std::lock_guard lock(mutex_);
                    requests_.push_back(exchange.request.method + " " + exchange.request.target);
                }
                exchange.respond(200, { { "Content-Type", "application/rss+xml" } },
                    exchange.request.method == "HEAD" ? "" : feed());
            },
            vellumbry::testing::TestHTTPServer::TLS { identity_.certificatePEM(), identity_.keyPEM() })
    {
    }

    QString url() const { return QString::fromStdString(server_.url("/appcast.xml")); }
    int gets()
    {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(requests_.begin(), requests_.end(), "GET /appcast.xml"));
    }

private:
    static std::string feed()
    {
        return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:appcast="https://wendlequay.com/xml/appcast"><channel><title>Vellumbry</title>
<item><title>Vellumbry 1.2</title><link>https://wendlequay.com/vellumbry/1.2</link>
<description><![CDATA[<h2>Vellumbry 1.2</h2><ul><li>Faster sends</li><li>Calmer errors</li></ul>]]></description>
<appcast:version>1.2</appcast:version></item></channel></rss>)";
    }

    vellumbry::testing::TestIdentity identity_ { { .commonName = "localhost", .ipAddresses = { "127.0.0.1" } } };
    std::mutex mutex_; // guards requests_, written by the server's connection threads
    std::vector<std::string> requests_;
    vellumbry::testing::TestHTTPServer server_;
};

QJsonObject readSettings(const std::filesystem::path& file)
{
    const auto bytes = readFileBytes(file);
    return bytes ? QJsonDocument::fromJson(QByteArray::fromStdString(*bytes)).object() : QJsonObject();
}

// The band at the top of the window where the bar sits, over the detail column's side.
QImage topOfDetail(const QImage& window)
{
    return window.copy(QRect(window.width() / 2, 0, window.width() / 2, window.height() / 4));
}

class UpdateXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (scripts/with-xvfb.sh)";
        // The user said yes to checking on its own, when asked on an earlier launch.
        std::filesystem::create_directories(folder.path() / "config" / "vellumbry");
        writeFileAtomically(
            folder.path() / "config" / "vellumbry" / "settings.json", R"({"automaticallyChecksForUpdates": true})");
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("VELLUMBRY_TEST_UPDATE_FEED"), feed.url());
        return extra;
    }

    vellumbry::testing::TempDir folder;
    LocalFeed feed;
};

TEST_F(UpdateXvfb, aNewerVersionShowsInTheMainWindowAndSkippingItHidesItForGood)
{
    QImage offered;
    QImage skipped;
    {
        RealApp app(folder.path(), environment());
        ASSERT_TRUE(app.start()) << app.output().toStdString();
        ASSERT_TRUE(waitFor([&] { return feed.gets() == 1; }, 20s));
        settle(1500ms);
        offered = app.screenshot(app.mainWindow(), QStringLiteral("update-banner"));

        // What's New shows the notes under its button; Escape only closes them.
        app.keys(app.mainWindow(), { QStringLiteral("ctrl+alt+super+n") });
        const QImage notes = app.screenshot(app.mainWindow(), QStringLiteral("update-banner-whats-new"));
        EXPECT_NE(notes, offered);
        RealApp::xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
        settle(300ms);
        EXPECT_EQ(topOfDetail(app.screenshot(app.mainWindow(), QStringLiteral("update-banner-notes-closed"))),
            topOfDetail(offered));
        EXPECT_FALSE(readSettings(app.settingsFile()).contains("skippedUpdateVersion"));

        app.keys(app.mainWindow(), { QStringLiteral("ctrl+alt+super+s") });
        ASSERT_TRUE(waitFor(
            [&] { return readSettings(app.settingsFile()).value("skippedUpdateVersion").toString() == "1.2"; }, 10s))
            << "the bar took no Skip";
        settle(500ms);
        skipped = app.screenshot(app.mainWindow(), QStringLiteral("update-banner-skipped"));
        EXPECT_NE(topOfDetail(offered), topOfDetail(skipped));
    }

    // A day later (the last check moved back a day), the app checks again at launch: the
    // skipped version stays hidden.
    QJsonObject settings = readSettings(RealApp(folder.path(), {}).settingsFile());
    settings.insert("lastUpdateCheck", settings.value("lastUpdateCheck").toDouble() - 86400);
    writeFileAtomically(
        folder.path() / "config" / "vellumbry" / "settings.json", QJsonDocument(settings).toJson().toStdString());
    RealApp again(folder.path(), environment());
    ASSERT_TRUE(again.start()) << again.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return feed.gets() == 2; }, 20s));
    settle(1500ms);
    const QImage restarted = again.screenshot(again.mainWindow(), QStringLiteral("update-banner-restarted"));
    EXPECT_NE(topOfDetail(offered), topOfDetail(restarted));
    EXPECT_EQ(topOfDetail(skipped), topOfDetail(restarted));
    EXPECT_EQ(readSettings(again.settingsFile()).value("skippedUpdateVersion").toString(), QStringLiteral("1.2"));
}

TEST_F(UpdateXvfb, checkForUpdatesWhileTheBarOffersMovesTheOfferIntoTheUpdateWindow)
{
    RealApp app(folder.path(), environment());
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return feed.gets() == 1; }, 20s));
    settle(1500ms);
    const QImage offered = app.screenshot(app.mainWindow(), QStringLiteral("check-offered"));

    // Help, then up from its first item round to "Check for Updates…", the last but one.
    app.keys(app.mainWindow(), { QStringLiteral("alt+h") });
    RealApp::xdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("Up"),
        QStringLiteral("Up"), QStringLiteral("Return") });
    const auto dialog = app.waitForWindow(QStringLiteral("Software Update"));
    ASSERT_TRUE(dialog.has_value());
    settle(500ms);
    app.screenshot(*dialog, QStringLiteral("check-update-window"));
    // The feed was asked whether it is there; the offer on hand was not fetched again.
    EXPECT_EQ(feed.gets(), 1);
    // The bar leaves the main window once the offer has moved; on a loaded machine a frame later.
    const auto barTop = topOfDetail(offered);
    EXPECT_TRUE(waitFor(
        [&] { return topOfDetail(app.screenshot(app.mainWindow(), QStringLiteral("check-bar-gone"))) != barTop; },
        std::chrono::seconds(10)));

    // Escape is Later: the window goes and nothing is skipped.
    app.keys(*dialog, { QStringLiteral("Escape") });
    EXPECT_TRUE(waitFor([&] { return !app.waitForWindow(QStringLiteral("Software Update"), 1s); }, 10s));
    EXPECT_FALSE(readSettings(app.settingsFile()).contains("skippedUpdateVersion"));
}

TEST_F(UpdateXvfb, theAppListOpensFromItsMenuItemWithTheShippedList)
{
    RealApp app(folder.path(), {});
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    settle(1000ms);
    // Help, then up from its first item round to the last one, "More Apps…".
    app.keys(app.mainWindow(), { QStringLiteral("alt+h") });
    settle(500ms);
    RealApp::xdotool({ QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return") });
    const auto list = app.waitForWindow(QStringLiteral("More Apps"));
    ASSERT_TRUE(list.has_value());
    settle(500ms);
    EXPECT_EQ(app.windowSize(*list), QSize(440, 400));
    const QImage shown = app.screenshot(*list, QStringLiteral("app-list"));
    // The shipped apps by the colours of their icons; this app itself (indigo) is left out.
    for (const QColor tint : { QColor(0xFF9500), QColor(0x30B0C7), QColor(0x8E8E93), QColor(0xFF2D55) })
        EXPECT_TRUE(testing::containsColour(shown, tint)) << tint.name().toStdString();
    EXPECT_FALSE(testing::containsColour(shown, QColor(0x5856D6), 2));
}

} // namespace
} // namespace vellumbry::app
