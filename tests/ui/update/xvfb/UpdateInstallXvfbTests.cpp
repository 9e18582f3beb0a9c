// The real program installed into a temporary prefix, updating itself from a local https feed:
// the bar in its windows, the download, the check of the signature, the new tree, the relaunch.
// The program the test build made is the old version (hard-linked into the prefix, so that no
// second build is needed); the new version is a small stand-in tree whose program is a script
// that writes down how it was started.

#include "update/UpdateArchiveSupport.h"
#include "update/UpdateFeedServer.h"

#include "support/AppProcess.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "base/AtomicFile.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <fstream>

namespace vellumbry::app {
namespace {

using namespace std::chrono_literals;
using testing::AppProcess;
using testing::TreeFiles;
using testing::UpdateFeedServer;
using testing::waitFor;
namespace XWindows = testing::XWindows;
namespace fs = std::filesystem;

const QString marker = QStringLiteral("VELLUMBRY_TEST_MARKER");

// The new version's program: it writes down its arguments and ends.
const std::string standInProgram = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$VELLUMBRY_TEST_MARKER\"\n";

// Bytes that don't compress, for a download long enough to show its progress.
std::string noise(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242U;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

TreeFiles newTree()
{
    return testing::withList({ { "bin/vellumbry", standInProgram },
        { "share/applications/vellumbry.desktop", "[Desktop Entry]\nName=Vellumbry 1.2\n" },
        { "share/icons/hicolor/scalable/apps/vellumbry.svg", "<svg>1.2</svg>" },
        { "share/vellumbry/release-notes", noise(512 * 1024) } });
}

// The test build's program in a prefix as `make install` lays it out, beside a stand-in desktop
// entry and icon and a file the new version no longer has.
void installOldVersion(const fs::path& prefix)
{
    TreeFiles files = testing::withList(
        { { "bin/vellumbry", "" }, { "share/applications/vellumbry.desktop", "[Desktop Entry]\nName=Vellumbry 1.0\n" },
            { "share/icons/hicolor/scalable/apps/vellumbry.svg", "<svg>1.0</svg>" },
            { "share/vellumbry/old-only", "only in 1.0" } },
        "1.0");
    files.erase("bin/vellumbry");
    testing::writeTree(prefix, files);
    fs::create_directories(prefix / "bin");
    std::error_code error;
    fs::create_hard_link(VELLUMBRY_APP_BINARY, prefix / "bin" / "vellumbry", error);
    if (error)
        fs::copy_file(VELLUMBRY_APP_BINARY, prefix / "bin" / "vellumbry");
}

// The top of a window, where the bar goes.
QImage topOf(const QImage& window)
{
    return window.copy(0, 0, window.width(), std::min(window.height(), 60));
}

// The share of pixels two pictures of one size differ in.
double difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    qsizetype differing = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x)
            differing += left.pixel(x, y) != right.pixel(x, y);
    }
    return static_cast<double>(differing) / static_cast<double>(left.width() * left.height());
}

QPointF centreOf(const QRect& frame)
{
    return QRectF(frame).center();
}

// What a window manager does when the user minimises a window and brings it back (the test's
// display has none): it marks the window iconic (ICCCM 4.1.3.1, WM_STATE) and unmaps it, then
// marks it normal, maps it and gives it the focus.
class WindowManagerStandIn {
public:
    WindowManagerStandIn()
        : connection_(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection())
        , wmState_(atom("WM_STATE"))
    {
    }
    void minimise(const std::string& window) { setState(window, 3, false); }
    void restore(const std::string& window)
    {
        setState(window, 1, true);
        ASSERT_TRUE(waitFor([&] { return !XWindows::grab(window).isNull(); }, 10s));
        XWindows::focus(window);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        const auto cookie = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    void setState(const std::string& window, std::uint32_t state, bool mapped)
    {
        const auto id = static_cast<xcb_window_t>(std::stoul(window));
        const std::uint32_t value[2] = { state, XCB_NONE };
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, wmState_, wmState_, 32, 2, value);
        if (mapped)
            xcb_map_window(connection_, id);
        else
            xcb_unmap_window(connection_, id);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    xcb_atom_t wmState_;
};

// A folder made read-only while the value lives: for root (as CI runs) seen through a read-only
// bind mount of itself, for an ordinary user without write permission.
class ReadOnly {
public:
    explicit ReadOnly(fs::path folder)
        : folder_(std::move(folder))
    {
        if (::geteuid() == 0) {
            mounted_ = ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0;
            made_ = mounted_
                && ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
            return;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::remove);
        }
        fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::remove);
        made_ = true;
    }
    ~ReadOnly()
    {
        if (mounted_) {
            ::umount(folder_.c_str());
            return;
        }
        if (::geteuid() == 0)
            return;
        fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
        for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
            if (entry.is_directory())
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        }
    }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;
    bool made() const { return made_; }

private:
    fs::path folder_;
    bool mounted_ = false;
    bool made_ = false;
};

class UpdateInstallXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (scripts/with-xvfb.sh)";
        installOldVersion(prefix);
    }

    // An app of its own home, run from the prefix, told of the feed and the test's key, that was
    // allowed to check on its own at an earlier launch.
    std::unique_ptr<AppProcess> app(const fs::path& program)
    {
        auto process = std::make_unique<AppProcess>();
        process->setProgram(program);
        process->setEnvironment(QStringLiteral("VELLUMBRY_TEST_UPDATE_FEED"), server.feedURL().toString());
        process->setEnvironment(QStringLiteral("VELLUMBRY_TEST_UPDATE_PUBLIC_KEY"), key.publicKeyBase64());
        process->setEnvironment(marker, QString::fromStdString((folder / "marker").string()));
        process->writeSettings({ { QStringLiteral("automaticallyChecksForUpdates"), true } });
        return process;
    }
    // Starts it and waits for the bar: the feed was read and the main window's picture settled.
    // The feed's answer waits until the window stands without the bar, so that what is taken is
    // the window once the bar has come, however long the app takes over the feed.
    QImage startAndWaitForTheBar(AppProcess& process, const QStringList& arguments = {})
    {
        server.holdTheFeed();
        EXPECT_TRUE(process.start(arguments)) << process.errorOutput().toStdString();
        EXPECT_TRUE(waitFor([&] { return server.isHeldBack(); }, 30s)) << "the feed was never read";
        const auto before = XWindows::still(process.window(), 10000ms);
        EXPECT_TRUE(before.has_value());
        server.letGoOn();
        EXPECT_TRUE(waitFor([&] { return topOf(XWindows::grab(process.window())) != topOf(before.value_or(QImage())); }, 30s))
            << "the bar never came";
        const auto shown = XWindows::still(process.window(), 10000ms);
        EXPECT_TRUE(shown.has_value());
        return shown.value_or(QImage());
    }
    // Presses Install in the bar until the app takes it: the download begins, or the release page
    // opens. A key that comes while the window is only being given the focus is lost; once the
    // press is taken the bar is gone, so a second one finds nothing to press.
    bool pressInstall(AppProcess& process)
    {
        const int downloads = server.downloads();
        return waitFor(
            [&] {
                process.key({ QStringLiteral("ctrl+alt+super+i") });
                return waitFor([&] { return server.downloads() > downloads || fs::exists(folder / "marker"); }, 3s);
            },
            60s);
    }
    // The window of the updater's progress, once it shows.
    std::string progressWindow(AppProcess& process)
    {
        return process.waitForWindow(QStringLiteral("^Updating Vellumbry$"), 30s);
    }
    bool unpacked() const
    {
        const auto work = testing::workFolders(prefix);
        return std::any_of(work.begin(), work.end(), [](const fs::path& folder) {
            return fs::exists(folder / "new" / "share" / "vellumbry" / "installed-files");
        });
    }

    vellumbry::testing::TempDir folder;
    const fs::path prefix = folder / "prefix";
    UpdateFeedServer server;
    testing::SigningKey key;
};

TEST_F(UpdateInstallXvfb, installFromTheBarReplacesTheTreeAndStartsTheNewProgramWithTheSameArguments)
{
    const std::string archive = testing::archiveOf(newTree());
    auto release = UpdateFeedServer::releaseOf(archive, key);
    release.delivery = UpdateFeedServer::Delivery::heldHalfway;
    server.offer(release);

    // The feed item as the release script prints it, from the key's file and the archive.
    key.writePEM(folder / "key.pem");
    std::ofstream(folder / "release.tar.gz", std::ios::binary) << archive;
    QProcess sign;
    sign.start(QStringLiteral("bash"),
        { QStringLiteral(VELLUMBRY_SOURCE_ROOT "/scripts/sign-update.sh"),
            QString::fromStdString((folder / "key.pem").string()),
            QString::fromStdString((folder / "release.tar.gz").string()), server.archiveURL() });
    ASSERT_TRUE(sign.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(sign.readAllStandardOutput()).trimmed(), server.archiveElement())
        << sign.readAllStandardError().toStdString();
    sign.start(QStringLiteral("bash"),
        { QStringLiteral(VELLUMBRY_SOURCE_ROOT "/scripts/sign-update.sh"), QStringLiteral("--public-key"),
            QString::fromStdString((folder / "key.pem").string()) });
    ASSERT_TRUE(sign.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(sign.readAllStandardOutput()).trimmed(), key.publicKeyBase64());

    auto process = app(prefix / "bin" / "vellumbry");
    const QImage offered = startAndWaitForTheBar(*process, { QStringLiteral("--given"), QStringLiteral("at start") });
    XWindows::screenshot(process->window(), QStringLiteral("update-install-offered"));
    const QRect barWindow = XWindows::geometry(process->window());
    ASSERT_TRUE(pressInstall(*process));

    // Downloading, held halfway by the server: the progress window over the window of the bar.
    const std::string progress = progressWindow(*process);
    ASSERT_FALSE(progress.empty());
    ASSERT_TRUE(waitFor([&] { return server.isHeldBack(); }, 30s));
    ASSERT_TRUE(XWindows::still(progress, 10000ms).has_value());
    XWindows::screenshot(progress, QStringLiteral("update-install-downloading"));
    const QPointF centre = centreOf(XWindows::geometry(progress));
    EXPECT_NEAR(centre.x(), centreOf(barWindow).x(), 1.0);
    EXPECT_NEAR(centre.y(), centreOf(barWindow).y(), 1.0);

    // Unpacked beside the tree and ready: Return installs and relaunches.
    server.letGoOn();
    ASSERT_TRUE(waitFor([&] { return unpacked(); }, 60s));
    XWindows::screenshot(progress, QStringLiteral("update-install-ready"));
    ASSERT_TRUE(waitFor(
        [&] {
            // Return again only while the window stands: the first may come before it takes keys,
            // and once it is gone the install is under way, however long that takes.
            if (!process->windowsNamed(QStringLiteral("^Updating Vellumbry$")).empty()) {
                XWindows::focus(progress);
                testing::XdoTool::key({ QStringLiteral("Return") });
            }
            return waitFor([&] { return !process->running(); }, 3s);
        },
        60s))
        << "the app did not quit to install";
    EXPECT_EQ(process->exitCode(), 0);
    // The shell makes the marker before it writes into it: wait for what it says, not for the file.
    ASSERT_TRUE(waitFor([&] { return readTextFile(folder / "marker").value_or("").ends_with("at start\n"); }, 30s))
        << "the new program never ran";
    EXPECT_EQ(readTextFile(folder / "marker").value_or(""), "--given\nat start\n");

    // Every file of the tree is the new one, the old one's own file is gone, nothing else is left.
    std::map<std::string, std::string> expected { { "bin", "folder" }, { "share", "folder" },
        { "share/applications", "folder" }, { "share/icons", "folder" }, { "share/icons/hicolor", "folder" },
        { "share/icons/hicolor/scalable", "folder" }, { "share/icons/hicolor/scalable/apps", "folder" },
        { "share/vellumbry", "folder" } };
    for (const auto& [path, content] : newTree())
        expected[path] = (path.starts_with("bin/") ? "mode 493 " : "mode 420 ") + content;
    EXPECT_EQ(testing::snapshot(prefix), expected);
    (void)offered;
}

// Each archive the program must not install, and why it says it didn't: the old tree stays as
// it was, byte for byte.
TEST_F(UpdateInstallXvfb, anArchiveThatFailsItsChecksLeavesTheOldTreeAndSaysWhy)
{
    const testing::SigningKey stranger;
    const std::string good = testing::archiveOf(newTree());
    struct Case {
        const char* name;
        UpdateFeedServer::Release release;
        std::string sentence;
    };
    std::vector<Case> cases;
    cases.push_back({ "signed by another key", UpdateFeedServer::releaseOf(good, stranger),
        "The update isn’t signed with the key of this build, so it wasn’t installed." });
    {
        auto release = UpdateFeedServer::releaseOf(good, key);
        release.described.sha256 = ArchiveCheck::sha256("another archive");
        cases.push_back({ "another checksum", release, "The download doesn’t match the checksum in the update feed." });
    }
    {
        auto release = UpdateFeedServer::releaseOf(good, key);
        release.delivery = UpdateFeedServer::Delivery::cutShort;
        cases.push_back({ "cut short", release, "The update couldn’t be downloaded: " });
    }
    cases.push_back({ "a path out",
        UpdateFeedServer::releaseOf(
            testing::TarBuilder().file("bin/vellumbry", "x").file("../../evil", "x").gzipped(), key),
        "The update’s archive holds “../../evil”, which leads out of its folder." });
    cases.push_back({ "a link out",
        UpdateFeedServer::releaseOf(
            testing::TarBuilder().folder("bin/").symlink("bin/vellumbry", "/bin/sh").gzipped(), key),
        "The update’s archive holds “bin/vellumbry”, which is neither a file nor a folder." });

    const auto before = testing::snapshot(prefix);
    for (const Case& failing : cases) {
        server.offer(failing.release);
        auto process = app(prefix / "bin" / "vellumbry");
        startAndWaitForTheBar(*process);
        ASSERT_TRUE(pressInstall(*process)) << failing.name;
        const std::string line = "The update couldn’t be installed: " + failing.sentence;
        ASSERT_TRUE(waitFor([&] { return process->errorOutput().toStdString().find(line) != std::string::npos; }, 60s))
            << failing.name << ": " << process->errorOutput().toStdString();
        // The alert that says so, beside the main window (both are titled with the app's name).
        std::string alert;
        ASSERT_TRUE(waitFor(
            [&] {
                for (const std::string& window : process->windowsNamed(QStringLiteral("^Vellumbry$")))
                    alert = window != process->window() ? window : alert;
                return !alert.empty();
            },
            20s))
            << failing.name;
        ASSERT_TRUE(XWindows::still(alert, 10000ms).has_value());
        XWindows::screenshot(
            alert, QStringLiteral("update-install-failed-") + QString::fromLatin1(failing.name).replace(' ', '-'));
        EXPECT_EQ(process->stop(SIGTERM), 0) << failing.name;
        EXPECT_EQ(testing::snapshot(prefix), before) << failing.name;
    }
    EXPECT_FALSE(fs::exists(folder / "evil"));
    EXPECT_FALSE(fs::exists(folder / "marker"));
}

// Ended by a signal while the update downloads, the app takes the update's work folder along.
TEST_F(UpdateInstallXvfb, aSignalDuringTheDownloadLeavesNoWorkFolderBehind)
{
    auto release = UpdateFeedServer::releaseOf(testing::archiveOf(newTree()), key);
    release.delivery = UpdateFeedServer::Delivery::heldHalfway;
    server.offer(release);
    const auto before = testing::snapshot(prefix);
    auto process = app(prefix / "bin" / "vellumbry");
    startAndWaitForTheBar(*process);
    ASSERT_TRUE(pressInstall(*process));
    ASSERT_TRUE(waitFor([&] { return server.isHeldBack() && !testing::workFolders(prefix).empty(); }, 30s))
        << "the download never began";
    EXPECT_EQ(process->stop(SIGTERM), 0);
    server.letGoOn();
    EXPECT_TRUE(testing::workFolders(prefix).empty());
    EXPECT_EQ(testing::snapshot(prefix), before);
}

// A prefix the user can't write to: Install opens the release page instead (the bar's hint says
// so), and the tree stays.
TEST_F(UpdateInstallXvfb, inAReadOnlyPrefixInstallOpensTheReleasePage)
{
    server.offer(UpdateFeedServer::releaseOf(testing::archiveOf(newTree()), key));
    // The browser, as the desktop would start it for a link.
    fs::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$VELLUMBRY_TEST_MARKER\"\n";
    fs::permissions(folder / "bin" / "xdg-open", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ReadOnly readOnly(prefix);
    if (!readOnly.made())
        GTEST_SKIP() << "a read-only bind mount of the prefix couldn't be made";
    const auto before = testing::snapshot(prefix);
    {
        auto process = app(prefix / "bin" / "vellumbry");
        process->setEnvironment(QStringLiteral("PATH"),
            QString::fromStdString((folder / "bin").string()) + ':' + qEnvironmentVariable("PATH"));
        startAndWaitForTheBar(*process);
        ASSERT_TRUE(pressInstall(*process));
        EXPECT_TRUE(waitFor([&] { return readTextFile(folder / "marker").value_or("").ends_with('\n'); }, 30s));
        EXPECT_EQ(readTextFile(folder / "marker").value_or(""), "https://wendlequay.com/vellumbry/1.2\n");
        EXPECT_EQ(server.downloads(), 0);
    }
    EXPECT_EQ(testing::snapshot(prefix), before);
}

// Minimised, the main window gives the bar to the settings window; when that one closes and the
// main window comes back, the bar comes back with it.
TEST_F(UpdateInstallXvfb, theBarGoesToTheSettingsWindowWhenTheMainWindowIsMinimisedAndComesBack)
{
    server.offer(UpdateFeedServer::releaseOf(testing::archiveOf(newTree()), key));
    auto process = app(VELLUMBRY_APP_BINARY);
    const QImage withBar = topOf(startAndWaitForTheBar(*process));
    XWindows::screenshot(process->window(), QStringLiteral("update-follows-main"));
    process->key({ QStringLiteral("ctrl+comma") });
    const std::string settings = process->waitForWindow(QStringLiteral("^Settings$"), 20s);
    ASSERT_FALSE(settings.empty());
    const auto settingsAlone = XWindows::still(settings, 10000ms);
    ASSERT_TRUE(settingsAlone.has_value());

    WindowManagerStandIn windowManager;
    windowManager.minimise(process->window());
    ASSERT_TRUE(waitFor([&] { return difference(topOf(XWindows::grab(settings)), topOf(*settingsAlone)) > 0.05; }, 20s))
        << "the bar never came to the settings window";
    ASSERT_TRUE(XWindows::still(settings, 10000ms).has_value());
    XWindows::screenshot(settings, QStringLiteral("update-follows-settings"));

    XWindows::focus(settings);
    testing::XdoTool::key({ QStringLiteral("Escape") });
    ASSERT_TRUE(waitFor([&] { return process->windowsNamed(QStringLiteral("^Settings$")).empty(); }, 10s));
    windowManager.restore(process->window());
    EXPECT_TRUE(waitFor([&] { return difference(topOf(XWindows::grab(process->window())), withBar) < 0.01; }, 20s))
        << "the bar never came back to the main window";
    XWindows::screenshot(process->window(), QStringLiteral("update-follows-main-again"));
}

// The bar speaks the app's language, as the menus and windows around it do: the app is written in
// English, so a Spanish desktop gets the bar in English too, not a window of two languages.
TEST_F(UpdateInstallXvfb, underASpanishDesktopTheBarSpeaksTheAppsEnglish)
{
    server.offer(UpdateFeedServer::releaseOf(testing::archiveOf(newTree()), key));
    QImage bars[2];
    const QString languages[2] = { QStringLiteral("en"), QStringLiteral("es") };
    for (int index = 0; index < 2; ++index) {
        auto process = app(VELLUMBRY_APP_BINARY);
        process->setEnvironment(QStringLiteral("LANGUAGE"), languages[index]);
        bars[index] = topOf(startAndWaitForTheBar(*process));
        XWindows::screenshot(process->window(), QStringLiteral("update-bar-") + languages[index]);
    }
    EXPECT_LT(difference(bars[0], bars[1]), 0.001) << "the bar under LANGUAGE=es is not the English one";
}

// Asked once, on the second launch, whether to check on its own; the answer is kept.
TEST_F(UpdateInstallXvfb, theSecondLaunchAsksWhetherToCheckForUpdates)
{
    server.offer(UpdateFeedServer::releaseOf(testing::archiveOf(newTree()), key));
    AppProcess process;
    process.setEnvironment(QStringLiteral("VELLUMBRY_TEST_UPDATE_FEED"), server.feedURL().toString());
    const auto asked = [&] { return process.windowsNamed(QStringLiteral("^Vellumbry$")).size() > 1; };
    ASSERT_TRUE(process.start());
    ASSERT_TRUE(waitFor([&] { return process.settingsText().find("hasLaunchedBefore") != std::string::npos; }, 20s));
    EXPECT_FALSE(asked());
    EXPECT_EQ(process.stop(SIGTERM), 0);

    ASSERT_TRUE(process.start());
    ASSERT_TRUE(waitFor(asked, 20s)) << "no question on the second launch";
    const std::string question = process.windowsNamed(QStringLiteral("^Vellumbry$")).back();
    ASSERT_TRUE(XWindows::still(question, 10000ms).has_value());
    XWindows::screenshot(question, QStringLiteral("update-permission"));
    XWindows::focus(question);
    testing::XdoTool::key({ QStringLiteral("Return") });
    ASSERT_TRUE(waitFor([&] { return server.feedReads() > 0; }, 30s)) << "no check after the yes";
    const QJsonObject settings = QJsonDocument::fromJson(QByteArray::fromStdString(process.settingsText())).object();
    EXPECT_EQ(settings.value("automaticallyChecksForUpdates"), QJsonValue(true));
}

} // namespace
} // namespace vellumbry::app
