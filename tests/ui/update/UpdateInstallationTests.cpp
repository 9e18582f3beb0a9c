#include "update-banner/UpdateBannerController.h"
#include "update-banner/UpdateBannerHost.h"
#include "update-banner/UpdateBannerView.h"
#include "update-banner/updater/ArchiveUnpacker.h"
#include "update-banner/updater/StandardUserDriver.h"
#include "update-banner/updater/TreeReplacement.h"
#include "update-banner/updater/WorkFolder.h"

#include "UpdateArchiveSupport.h"
#include "UpdateFeedServer.h"
#include "UpdateTestSupport.h"

#include "Settings.h"
#include "shell/UpdateBannerViews.h"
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

const TreeFiles oldTree = testing::withList(
    { { "bin/vellumbry", "#!/bin/sh\necho old\n" }, { "share/applications/vellumbry.desktop", "old desktop" },
        { "share/gone/old-only", "old only" } },
    "1.0");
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
        configuration.currentVersion = running;
        configuration.publicKey = publicKey;
        SoftwareUpdater::Services services { client, UpdateRecords(updateSettings),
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
                QStringLiteral("Vellumbry"), running, [this](const QUrl& url) { opened.push_back(url); }),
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
    // The prefix as it is with the new tree in place of the old one.
    std::map<std::string, std::string> newTreeInPlace() const
    {
        auto expected = std::map<std::string, std::string> { { "bin", "folder" }, { "share", "folder" },
            { "share/applications", "folder" }, { "share/doc", "folder" }, { "share/doc/vellumbry", "folder" },
            { "share/vellumbry", "folder" } };
        for (const auto& [path, content] : newTree)
            expected[path] = (path.starts_with("bin/") ? "mode 493 " : "mode 420 ") + content;
        return expected;
    }

    vellumbry::testing::TempDir folder;
    const fs::path prefix = folder / "prefix";
    // The version of the program that runs.
    QString running = QStringLiteral("1.0");
    UpdateFeedServer server;
    testing::SigningKey key;
    std::shared_ptr<HTTPClient> client = std::make_shared<HTTPClient>([] { return true; });
    Settings settings { folder / "settings.json" };
    SettingsForUpdates updateSettings { settings };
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
    EXPECT_EQ(testing::snapshot(prefix), newTreeInPlace());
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
    // Whoever controls the feed but not the key offers an older release, signed once, as newer.
    cases.push_back({ "an older release offered as newer", signedRelease(testing::archiveOf(oldTree)),
        "The update’s archive holds version 1.0, not the 1.2 the update feed offers, so it wasn’t installed." });
    {
        auto unversioned = newTree;
        unversioned.erase("share/vellumbry/version");
        unversioned.erase("share/vellumbry/installed-files");
        std::string list;
        for (const auto& [path, content] : unversioned)
            list += path + "\n";
        unversioned["share/vellumbry/installed-files"] = list + "share/vellumbry/installed-files\n";
        cases.push_back({ "a release that doesn’t say its version", signedRelease(testing::archiveOf(unversioned)),
            "The update’s archive doesn’t say which version it holds, so it wasn’t installed." });
    }
    {
        // Put in place twice, the second time would keep the new program aside over the old one.
        auto twice = newTree;
        twice["share/vellumbry/installed-files"] += "./bin/vellumbry\n";
        cases.push_back({ "a file listed twice", signedRelease(testing::archiveOf(twice)),
            "The update’s list of files names “bin/vellumbry” twice." });
    }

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

// Quitting (the menu, a signal, the end of the session) ends the installation under way and takes
// its work folder along, wherever it stood: downloading, unpacking, or ready to install.
TEST_F(UpdateInstallationTest, quittingInTheMiddleOfAnInstallationLeavesNoWorkFolder)
{
    // Files enough for the unpacking to take a moment.
    auto many = newTree;
    for (int index = 0; index < 2000; ++index)
        many["share/vellumbry/many/" + std::to_string(index)] = std::to_string(index);
    const std::string archive = testing::archiveOf(testing::withList(many));
    const auto before = testing::snapshot(prefix);
    const auto unpacking = [&] {
        const auto work = testing::workFolders(prefix);
        return !work.empty() && fs::exists(work.front() / "new" / "share");
    };
    const std::vector<std::pair<const char*, std::function<bool()>>> moments {
        { "downloading", [&] { return server.isHeldBack() && !noWorkLeft(); } },
        { "unpacking", unpacking },
        { "ready to install", [&] { return readyToInstall(); } },
    };
    for (const auto& [moment, reached] : moments) {
        auto release = UpdateFeedServer::releaseOf(archive, key);
        if (std::string_view(moment) == "downloading")
            release.delivery = UpdateFeedServer::Delivery::heldHalfway;
        server.offer(release);
        make();
        installFromTheUpdateWindow();
        ASSERT_TRUE(waitFor(reached, 30s)) << moment;
        // What the app's quit does with the updater.
        controller.reset();
        EXPECT_TRUE(noWorkLeft()) << moment;
        EXPECT_EQ(testing::snapshot(prefix), before) << moment;
        server.letGoOn();
        testing::closeAllWindows();
    }
}

// What stops a replacement the way a crash does: nothing after it runs, nothing is cleaned up.
struct Crash { };

// An installation killed while it put its files in place leaves a tree half old, half new. The
// next start finishes it when the new program is the one that starts, undoes it when the old one
// is, and says once what it did.
TEST_F(UpdateInstallationTest, aReplacementCutShortIsMendedByTheNextStartWhichSaysWhatItDid)
{
    settings.set("automaticallyChecksForUpdates", false);
    const auto before = testing::snapshot(prefix);
    struct Case {
        const char* name;
        std::size_t renames; // done before the crash
        QString running; // the version the next start runs
        std::map<std::string, std::string> mended;
        QString said;
        QString why;
    };
    const std::vector<Case> cases {
        { "after its second rename", 2, QStringLiteral("1.0"), before, QStringLiteral("The update wasn’t installed"),
            QStringLiteral("Installing version 1.2 was interrupted, so Vellumbry 1.0 was put back as it was.") },
        // The program goes last: once it is in, the new version starts.
        { "after the program's rename", newTree.size(), QStringLiteral("1.2"), newTreeInPlace(),
            QStringLiteral("Vellumbry was updated to 1.2"), QString() },
    };
    for (const Case& cut : cases) {
        fs::remove_all(prefix);
        testing::writeTree(prefix, oldTree);
        {
            const WorkFolder work = WorkFolder::make(prefix);
            fs::create_directory(work.path() / "new");
            unpackArchive(testing::archiveOf(newTree), work.path() / "new");
            settings.set("installedUpdateVersion", "1.2");
            EXPECT_THROW(TreeReplacement::replace(prefix, work.path(), { "1.0", "1.2" },
                             [&](std::size_t placed) {
                                 if (placed == cut.renames)
                                     throw Crash();
                             }),
                Crash)
                << cut.name;
        }
        // The process that held the work folder is gone; what it did so far stays: a new desktop
        // entry beside a file only the old version has.
        const auto cutShort = testing::snapshot(prefix);
        EXPECT_EQ(cutShort.at("share/applications/vellumbry.desktop"), "mode 420 new desktop") << cut.name;
        EXPECT_EQ(cutShort.at("share/gone/old-only"), "mode 420 old only") << cut.name;

        running = cut.running;
        make();
        controller->start();
        EXPECT_EQ(testing::snapshot(prefix), cut.mended) << cut.name;
        ASSERT_NE(alert(), nullptr) << cut.name;
        EXPECT_EQ(alert()->text(), cut.said) << cut.name;
        EXPECT_EQ(alert()->informativeText(), cut.why) << cut.name;
        alert()->close();
        QApplication::processEvents();

        make();
        controller->start();
        EXPECT_EQ(alert(), nullptr) << cut.name << ": said twice";
    }
}

// A start killed while it mends a replacement cut short leaves the tree partly mended. Wherever it
// was killed, after any change it made on disk, the start after it mends the rest: the tree is
// whole, old or new as the program that starts says, no file either version had is lost, and the
// start says once what was done.
TEST_F(UpdateInstallationTest, aMendCutShortAfterAnyChangeIsMendedWholeByTheNextStart)
{
    settings.set("automaticallyChecksForUpdates", false);
    const auto before = testing::snapshot(prefix);
    // Replacements cut short after so many renames: the first two, all but the program, all.
    for (const std::size_t renames : { std::size_t(2), newTree.size() - 1, newTree.size() }) {
        for (std::size_t changes = 1;; ++changes) {
            const std::string name
                = std::to_string(renames) + " renames, mend cut after " + std::to_string(changes) + " changes";
            fs::remove_all(prefix);
            testing::writeTree(prefix, oldTree);
            fs::path work;
            {
                const WorkFolder held = WorkFolder::make(prefix);
                work = held.path();
                fs::create_directory(work / "new");
                unpackArchive(testing::archiveOf(newTree), work / "new");
                settings.set("installedUpdateVersion", "1.2");
                EXPECT_THROW(TreeReplacement::replace(prefix, work, { "1.0", "1.2" },
                                 [&](std::size_t placed) {
                                     if (placed == renames)
                                         throw Crash();
                                 }),
                    Crash)
                    << name;
            }
            // The start that mends, killed after its so many changes.
            const auto programRuns = [&] {
                return testing::snapshot(prefix).at("bin/vellumbry").find("new") != std::string::npos
                    ? QStringLiteral("1.2")
                    : QStringLiteral("1.0");
            };
            bool killed = false;
            try {
                TreeReplacement::mend(prefix, work, programRuns().toStdString(), [&](std::size_t made) {
                    if (made == changes)
                        throw Crash();
                });
            } catch (const Crash&) {
                killed = true;
            }
            if (!killed)
                break;

            // The next start runs whichever program the killed mend left in place.
            running = programRuns();
            const bool journalLeft = fs::exists(work / "journal");
            make();
            controller->start();
            const bool isNew = running == QStringLiteral("1.2");
            EXPECT_EQ(testing::snapshot(prefix), isNew ? newTreeInPlace() : before) << name;
            EXPECT_TRUE(noWorkLeft()) << name;
            // Killed once the mend was over and its journal gone, the old version has nothing left
            // to say; the new one says that it was installed.
            if (!isNew && !journalLeft) {
                EXPECT_EQ(alert(), nullptr) << name;
            } else {
                ASSERT_NE(alert(), nullptr) << name;
                EXPECT_EQ(alert()->text(),
                    isNew ? QStringLiteral("Vellumbry was updated to 1.2")
                          : QStringLiteral("The update wasn’t installed"))
                    << name;
                EXPECT_EQ(alert()->informativeText(),
                    isNew ? QString()
                          : QStringLiteral(
                              "Installing version 1.2 was interrupted, so Vellumbry 1.0 was put back as it was."))
                    << name;
                alert()->close();
            }
            QApplication::processEvents();
            make();
            controller->start();
            EXPECT_EQ(alert(), nullptr) << name << ": said twice";
        }
    }
}

// A start removes the work folders installations left behind, and only those: ours by name, real
// folders, and held by no installation that still runs.
TEST_F(UpdateInstallationTest, aStartRemovesTheWorkFoldersInstallationsLeftAndNothingElse)
{
    settings.set("automaticallyChecksForUpdates", false);
    // Left by an installation that was killed after it unpacked.
    const fs::path left = WorkFolder::make(prefix).path();
    testing::writeTree(left / "new", newTree);
    const WorkFolder inUse = WorkFolder::make(prefix);
    testing::writeTree(inUse.path() / "new", newTree);
    // Named like one, but a link to a folder of the user's; and folders named otherwise.
    testing::writeTree(folder / "elsewhere", { { "mine", "mine" } });
    fs::create_directory_symlink(folder / "elsewhere", prefix / ".vellumbry-update-Link00");
    fs::create_directories(prefix / ".vellumbry-update-notes");
    fs::create_directories(prefix / ".vellumbry-updates");
    const auto tree = testing::snapshot(prefix);

    make();
    controller->start();
    auto expected = tree;
    std::erase_if(expected, [&](const auto& entry) { return entry.first.starts_with(left.filename().string()); });
    EXPECT_EQ(testing::snapshot(prefix), expected);
    EXPECT_EQ(
        testing::snapshot(folder / "elsewhere"), (std::map<std::string, std::string> { { "mine", "mode 420 mine" } }));
    // Nothing had been put in place: nothing to say.
    EXPECT_EQ(alert(), nullptr);
}

// A work folder whose journal can't be read may hold the only copy of old files, and nothing says
// where they belong: a start keeps it, and says so, where the user can find it.
TEST_F(UpdateInstallationTest, aWorkFolderWhoseJournalCantBeReadIsKeptAndTheStartSaysWhere)
{
    settings.set("automaticallyChecksForUpdates", false);
    const std::vector<std::pair<const char*, std::string>> damaged {
        { "cut in the middle of a line", "Vellumbry replacement journal 1\nfrom 1.0\nto 1.2\nstage repl" },
        { "a path out of the tree",
            "Vellumbry replacement journal 1\nfrom 1.0\nto 1.2\nstage replacing\n"
            "file ../../etc/passwd\n" },
    };
    for (const auto& [name, journal] : damaged) {
        const fs::path left = WorkFolder::make(prefix).path();
        testing::writeTree(left, { { "journal", journal }, { "old/share/applications/vellumbry.desktop", "older" } });
        const auto held = testing::snapshot(left);

        make();
        controller->start();
        ASSERT_TRUE(fs::exists(left)) << name;
        EXPECT_EQ(testing::snapshot(left), held) << name;
        ASSERT_NE(alert(), nullptr) << name;
        EXPECT_EQ(alert()->text(), QStringLiteral("The update wasn’t installed")) << name;
        EXPECT_EQ(alert()->informativeText(),
            QStringLiteral("An update was interrupted, and how far it came can’t be told, so Vellumbry left its "
                           "files as they are. The update’s journal “%1/journal” can’t be read. The files it kept "
                           "aside wait in “%1”.")
                .arg(QString::fromStdString(left.string())))
            << name;
        alert()->close();
        QApplication::processEvents();
        fs::remove_all(left);
    }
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
