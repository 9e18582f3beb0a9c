#include "update-banner/UpdateBannerController.h"
#include "update-banner/UpdateBannerHost.h"
#include "update-banner/UpdateBannerView.h"
#include "update-banner/updater/StandardUserDriver.h"

#include "UpdateArchiveSupport.h"
#include "UpdateFeedServer.h"
#include "UpdateTestSupport.h"

#include "Settings.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "transport/HTTPClient.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using namespace std::chrono_literals;
using testing::TarBuilder;
using testing::TreeFiles;
using testing::UpdateFeedServer;
using testing::visibleWindows;
using testing::waitFor;

namespace fs = std::filesystem;

const TreeFiles oldTree = testing::withList({ { "bin/vellumbry", "#!/bin/sh\necho old\n" },
    { "share/applications/vellumbry.desktop", "old desktop" }, { "share/gone/old-only", "old only" } });
const TreeFiles newTree = testing::withList({ { "bin/vellumbry", "#!/bin/sh\necho new\n" },
    { "share/applications/vellumbry.desktop", "new desktop" }, { "share/doc/vellumbry/NEWS", "news" } });

// The updater of a copy installed in a temporary prefix, with a bar window, a feed server and a
// key of the test's own; relaunching and quitting are written down, not done.
class UpdateInstallationTest : public ::testing::Test {
protected:
    UpdateInstallationTest()
    {
        QApplication::setApplicationDisplayName(QStringLiteral("Vellumbry"));
        testing::writeTree(prefix, oldTree);
        settings.set("automaticallyChecksForUpdates", true);
    }
    ~UpdateInstallationTest() override
    {
        controller.reset();
        testing::closeAllWindows();
    }

    void make(std::optional<ArchiveCheck::PublicKey> publicKey)
    {
        SoftwareUpdater::Configuration configuration;
        configuration.feedURL = server.feedURL();
        configuration.currentVersion = QStringLiteral("1.0");
        configuration.publicKey = publicKey;
        SoftwareUpdater::Services services { client, UpdateRecords(settings),
            [this](const QUrl& url) { opened.push_back(url); }, std::chrono::system_clock::now,
            InstallLocation::of(prefix / "bin" / "vellumbry"),
            { QStringLiteral("--same"), QStringLiteral("arguments") },
            [this](const QString& program, const QStringList& arguments, QString&) {
                relaunched.push_back(program + " " + arguments.join(' '));
                return true;
            },
            [this] { ++quits; } };
        controller = std::make_unique<UpdateBannerController>(false, std::move(configuration), std::move(services),
            std::make_unique<StandardUserDriver>(
                QStringLiteral("Vellumbry"), QStringLiteral("1.0"), [this](const QUrl& url) { opened.push_back(url); }),
            banner);
    }
    void make() { make(key.publicKey()); }

    // The update found by a check the user started, in the updater's window: Install.
    void installFromTheUpdateWindow()
    {
        controller->checkForUpdates();
        ASSERT_TRUE(
            waitFor([&] { return !visibleWindows<QDialog>(StandardUserDriver::updateDialogName).empty(); }, 10s));
        QDialog* dialog = visibleWindows<QDialog>(StandardUserDriver::updateDialogName).back();
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Install"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    UpdateProgressWindow* progress() const
    {
        const auto windows = visibleWindows<UpdateProgressWindow>(UpdateProgressWindow::objectNameValue);
        return windows.empty() ? nullptr : windows.back();
    }
    QMessageBox* alert() const
    {
        const auto alerts = visibleWindows<QMessageBox>(QStringLiteral("updateAlert"));
        return alerts.empty() ? nullptr : alerts.back();
    }
    bool readyToInstall() const { return progress() && progress()->statusText() == QStringLiteral("Ready to Install"); }
    // No work folder of an installation is left in the prefix.
    bool noWorkLeft() const { return testing::workFolders(prefix).empty(); }

    vellumbry::testing::TempDir folder;
    const fs::path prefix = folder / "prefix";
    UpdateFeedServer server;
    testing::SigningKey key;
    std::shared_ptr<HTTPClient> client = std::make_shared<HTTPClient>([] { return true; });
    Settings settings { folder / "settings.json" };
    UpdateBanner banner { std::make_shared<testing::FakeBadge>(), nullptr };
    std::vector<QUrl> opened;
    std::vector<QString> relaunched;
    int quits = 0;
    std::unique_ptr<UpdateBannerController> controller;
};

TEST_F(UpdateInstallationTest, installFromTheBarDownloadsUnpacksReplacesTheTreeAndRelaunches)
{
    server.offer(UpdateFeedServer::releaseOf(testing::archiveOf(newTree), key));
    make();
    QMainWindow window;
    window.resize(900, 500);
    window.show();
    controller->updater().checkInBackground();
    ASSERT_TRUE(waitFor([&] { return banner.offer().has_value(); }, 10s));
    EXPECT_EQ(banner.offer()->installWay, UpdateInstallWay::inPlace);
    auto* bar = window.findChild<UpdateBannerView*>();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("install")), Qt::LeftButton);

    ASSERT_TRUE(waitFor([&] { return readyToInstall(); }, 20s));
    EXPECT_EQ(progress()->progressValue(), progress()->progressMaximum());
    // Nothing is replaced before the user says so.
    EXPECT_EQ(testing::snapshot(prefix).at("bin/vellumbry"), "mode 493 #!/bin/sh\necho old\n");
    QTest::mouseClick(progress()->defaultButton(), Qt::LeftButton);

    ASSERT_TRUE(waitFor([&] { return quits == 1; }, 20s));
    auto expected = std::map<std::string, std::string> { { "bin", "folder" }, { "share", "folder" },
        { "share/applications", "folder" }, { "share/doc", "folder" }, { "share/doc/vellumbry", "folder" },
        { "share/vellumbry", "folder" } };
    for (const auto& [path, content] : newTree)
        expected[path] = (path.starts_with("bin/") ? "mode 493 " : "mode 420 ") + content;
    EXPECT_EQ(testing::snapshot(prefix), expected);
    EXPECT_EQ(relaunched,
        std::vector<QString> { QString::fromStdString((prefix / "bin/vellumbry").string()) + " --same arguments" });
    EXPECT_EQ(Settings(settings.file()).stringValue("installedUpdateVersion"), QStringLiteral("1.2"));
    EXPECT_EQ(alert(), nullptr);
}

// Each way an installation can fail: one sentence that says why, and the old tree as it was.
TEST_F(UpdateInstallationTest, anInstallationThatFailsLeavesTheOldTreeAndSaysWhy)
{
    const testing::SigningKey stranger;
    const std::string good = testing::archiveOf(newTree);
    const auto signedRelease
        = [&](std::string archive) { return UpdateFeedServer::releaseOf(std::move(archive), key); };
    struct Case {
        const char* name;
        UpdateFeedServer::Release release;
        std::string sentence; // what the alert says (its start, where the library words the rest)
    };
    std::vector<Case> cases;
    cases.push_back({ "signed by another key", UpdateFeedServer::releaseOf(good, stranger),
        "The update isn’t signed with the key of this build, so it wasn’t installed." });
    {
        auto release = signedRelease(good);
        release.described.sha256 = ArchiveCheck::sha256("other bytes");
        cases.push_back({ "another checksum", release, "The download doesn’t match the checksum in the update feed." });
    }
    {
        auto release = signedRelease(good);
        release.delivery = UpdateFeedServer::Delivery::cutShort;
        cases.push_back({ "cut short", release, "The update couldn’t be downloaded:" });
    }
    {
        auto release = signedRelease(good);
        release.archive = good.substr(0, good.size() / 2);
        cases.push_back({ "shorter", release,
            "The download has " + std::to_string(good.size() / 2) + " bytes where the update feed says "
                + std::to_string(good.size()) + "." });
    }
    {
        auto release = signedRelease(good);
        release.archive = good + good;
        cases.push_back({ "longer", release, "The download is longer than the update feed says." });
    }
    {
        auto release = signedRelease(good);
        release.status = 404;
        cases.push_back({ "missing", release, "The update’s download answered with status 404." });
    }
    cases.push_back(
        { "a path out", signedRelease(TarBuilder().file("bin/vellumbry", "x").file("../evil", "x").gzipped()),
            "The update’s archive holds “../evil”, which leads out of its folder." });
    cases.push_back({ "a link out", signedRelease(TarBuilder().symlink("bin/vellumbry", "/bin/sh").gzipped()),
        "The update’s archive holds “bin/vellumbry”, which is neither a file nor a folder." });
    cases.push_back({ "not a tree", signedRelease(TarBuilder().file("README", "hello").gzipped()),
        "The update’s archive isn’t a Vellumbry install tree." });

    make();
    // In the way of one new file: a folder of the user's, which must stay.
    fs::create_directories(prefix / "share/doc/vellumbry/NEWS");
    const auto before = testing::snapshot(prefix);
    cases.push_back({ "a folder in the way", signedRelease(good),
        "The update couldn’t replace “share/doc/vellumbry/NEWS”: Is a directory." });
    for (const Case& failing : cases) {
        server.offer(failing.release);
        installFromTheUpdateWindow();
        if (failing.sentence.starts_with("The update couldn’t replace")) {
            ASSERT_TRUE(waitFor([&] { return readyToInstall() || alert(); }, 20s)) << failing.name;
            if (readyToInstall())
                QTest::mouseClick(progress()->defaultButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }, 20s)) << failing.name;
        EXPECT_EQ(alert()->text(), QStringLiteral("The update wasn’t installed")) << failing.name;
        EXPECT_TRUE(alert()->informativeText().startsWith(QString::fromStdString(failing.sentence)))
            << failing.name << ": " << alert()->informativeText().toStdString();
        alert()->close();
        ASSERT_TRUE(waitFor(
            [&] { return !controller->updater().isInstalling() && progress() == nullptr && noWorkLeft(); }, 10s))
            << failing.name;
        EXPECT_EQ(testing::snapshot(prefix), before) << failing.name;
    }
    EXPECT_FALSE(fs::exists(folder / "evil"));
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(relaunched.empty());
}

TEST_F(UpdateInstallationTest, cancellingTheDownloadOrTheInstallChangesNothing)
{
    // Large enough for the download to show its progress before it is held halfway.
    auto large = newTree;
    std::string noise(400 * 1024, '\0');
    std::uint32_t state = 12345;
    for (char& byte : noise) {
        state = state * 1103515245 + 12345;
        byte = static_cast<char>(state >> 24);
    }
    large["share/vellumbry/noise"] = noise;
    auto release = UpdateFeedServer::releaseOf(testing::archiveOf(testing::withList(large)), key);
    release.delivery = UpdateFeedServer::Delivery::heldHalfway;
    server.offer(release);
    make();
    const auto before = testing::snapshot(prefix);
    installFromTheUpdateWindow();
    ASSERT_TRUE(waitFor([&] { return server.isHeldBack() && progress(); }, 20s));
    ASSERT_TRUE(waitFor([&] { return progress()->progressValue() > 0; }, 10s));
    EXPECT_FALSE(progress()->detailText().isEmpty());
    QTest::mouseClick(progress()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return progress() == nullptr && !controller->updater().isInstalling(); }, 10s));
    server.letGoOn();
    ASSERT_TRUE(waitFor([&] { return noWorkLeft(); }, 10s));
    EXPECT_EQ(testing::snapshot(prefix), before);
    EXPECT_EQ(alert(), nullptr);

    // Put off when ready: the unpacked files go, the tree stays.
    server.offer(UpdateFeedServer::releaseOf(testing::archiveOf(newTree), key));
    installFromTheUpdateWindow();
    ASSERT_TRUE(waitFor([&] { return readyToInstall(); }, 20s));
    QTest::mouseClick(progress()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return progress() == nullptr && noWorkLeft(); }, 10s));
    EXPECT_EQ(testing::snapshot(prefix), before);
    EXPECT_EQ(quits, 0);
}

TEST_F(UpdateInstallationTest, withoutTheBuildsKeyOrWhereItCantWriteInstallOpensTheReleasePage)
{
    server.offer(UpdateFeedServer::releaseOf(testing::archiveOf(newTree), key));
    make(std::nullopt);
    const auto before = testing::snapshot(prefix);
    installFromTheUpdateWindow();
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<QUrl> { QUrl("https://wendlequay.com/vellumbry/1.2") });
    EXPECT_EQ(server.downloads(), 0);
    EXPECT_EQ(testing::snapshot(prefix), before);
}

TEST_F(UpdateInstallationTest, theSecondLaunchAsksOnceWhetherToCheckAndTheAnswerIsKept)
{
    settings.remove("automaticallyChecksForUpdates");
    const auto question = [] {
        const auto found = visibleWindows<QMessageBox>(QStringLiteral("updatePermission"));
        return found.empty() ? nullptr : found.back();
    };
    make();
    controller->start();
    QApplication::processEvents();
    EXPECT_EQ(question(), nullptr);
    EXPECT_FALSE(controller->updater().scheduledDelay().has_value());

    make();
    controller->start();
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->text(), QStringLiteral("Check for updates automatically?"));
    EXPECT_TRUE(UpdateBannerHost::isUpdaterWindow(*question()));
    QTest::mouseClick(question()->defaultButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return controller->updater().scheduledDelay().has_value(); }));
    EXPECT_EQ(Settings(settings.file()).value("automaticallyChecksForUpdates").toBool(true), true);

    make();
    controller->start();
    QApplication::processEvents();
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(controller->updater().scheduledDelay().has_value());

    // "Don't Check" is kept too: no checks of its own, and no question again.
    settings.remove("automaticallyChecksForUpdates");
    make();
    controller->start();
    ASSERT_NE(question(), nullptr);
    for (auto* button : question()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Don’t Check"))
            QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(waitFor([&] { return Settings(settings.file()).value("automaticallyChecksForUpdates").isBool(); }));
    make();
    controller->start();
    QApplication::processEvents();
    EXPECT_EQ(question(), nullptr);
    EXPECT_FALSE(controller->updater().scheduledDelay().has_value());
}

TEST_F(UpdateInstallationTest, theFirstStartOfTheInstalledVersionSaysSoOnce)
{
    const auto updated = [&] {
        QApplication::processEvents();
        QMessageBox* shown = alert();
        return shown ? shown->text() : QString();
    };
    settings.set("installedUpdateVersion", "1.0");
    make();
    controller->start();
    EXPECT_EQ(updated(), QStringLiteral("Vellumbry was updated to 1.0"));
    alert()->close();
    make();
    controller->start();
    EXPECT_EQ(updated(), QString());

    // An update that didn't take (the old version runs) says nothing, and is forgotten.
    settings.set("installedUpdateVersion", "1.2");
    make();
    controller->start();
    EXPECT_EQ(updated(), QString());
    EXPECT_FALSE(Settings(settings.file()).value("installedUpdateVersion").isString());
}

} // namespace
} // namespace vellumbry::app
