/*
 * Checks what AppModel restores when it starts and what it leaves on disk for the next start. The
 * settings file and the data folder belong to AppHarness and outlast a single model, so starting
 * twice on one harness stands for two launches. Remembered folders are stored under
 * collectionBookmarks with an id, which comes back as the workspace's secretID. Notices expire
 * when a test advances the harness's timers, without real waiting. The StartupLater tests pass
 * true to start, which leaves folders and history unread at first.
 */
#include "AppFakes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    // Writes the settings as an earlier launch would have left them, so it has to run before
    // harness.start(). With empty ids the collectionIDs key is left out altogether instead of
    // being stored as an empty object.
    void remember(const std::filesystem::path& settingsFile, QJsonArray bookmarks, QJsonObject ids = {})
    {
        Settings settings(settingsFile);
        settings.set("collectionBookmarks", bookmarks);
        if (!ids.isEmpty())
            settings.set("collectionIDs", ids);
    }

    QString text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

TEST(AppStartup, FirstLaunchHasNothingOpenAndNoNotice)
{
    AppHarness harness;
    const auto model = harness.start();
    EXPECT_TRUE(model->workspaces().empty());
    EXPECT_FALSE(model->selection());
    EXPECT_EQ(model->sidebarMode(), SidebarMode::collections);
    EXPECT_FALSE(model->notice());
}

TEST(AppStartup, ReopensRememberedFoldersInOrderAndSelectsTheLastOnesFirstRequest)
{
    AppHarness harness;
    makeCollection(harness.home / "A", "A", { { "one.yml", "https://a.test" } });
    makeCollection(harness.home / "B", "B", { { "users/list.yml", "https://b.test" }, { "x.yml", "" } });
    // The older form (a bare entry, no id) and the current one.
    remember(harness.settingsFile(),
        { text(harness.home / "A"), QJsonObject { { "bookmark", text(harness.home / "B") }, { "id", "ID-B" } } });

    const auto model = harness.start();
    ASSERT_EQ(model->workspaces().size(), 2u);
    EXPECT_EQ(model->workspaces()[0]->collection().name, "A");
    // An id found in the settings is taken over unchanged.
    EXPECT_EQ(model->workspaces()[1]->secretID(), "ID-B");
    ASSERT_TRUE(model->selection());
    EXPECT_EQ(model->selection()->workspace, model->workspaces()[1]->id());
    // B is the last folder in the list, and its first request in tree order is the one inside
    // users, ahead of x.yml at the root.
    EXPECT_EQ(model->selection()->item, "request:users/list.yml");

    // Both are stored in the current form afterwards, with their ids.
    const QJsonArray stored = Settings(harness.settingsFile()).value("collectionBookmarks").toArray();
    ASSERT_EQ(stored.size(), 2);
    // A came without an id, so its value can't be known in advance: the file and the open
    // workspace just have to agree on it.
    EXPECT_EQ(stored[0].toObject().value("id").toString().toStdString(), model->workspaces()[0]->secretID());
    EXPECT_EQ(stored[1].toObject().value("id").toString(), "ID-B");
}

TEST(AppStartup, MissingFoldersAreNamedInOneNoticeAndKeptForLater)
{
    AppHarness harness;
    makeCollection(harness.home / "Here", "Here");
    // Of the six entries, A, B and C name folders that don't exist, Here exists, and 42 and the
    // object whose bookmark is 7 are malformed. The notice names the three missing ones in list
    // order and says nothing of the malformed ones.
    remember(harness.settingsFile(),
        { QJsonObject { { "bookmark", text(harness.home / "A") }, { "id", "ID-A" } }, text(harness.home / "B"),
            text(harness.home / "Here"), 42, QJsonObject { { "bookmark", 7 } }, text(harness.home / "C") });

    auto model = harness.start();
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(*model->notice(),
        "\u201CA\u201D, \u201CB\u201D, \u201CC\u201D isn\u2019t available (is its drive connected?). Vellumbry opens "
        "it again when it is.");
    ASSERT_EQ(model->workspaces().size(), 1u);

    // Closing the open folder rewrites the list: the missing ones stay, the malformed ones are gone.
    model->closeWorkspace(*model->workspaces()[0]);
    const QJsonArray stored = Settings(harness.settingsFile()).value("collectionBookmarks").toArray();
    // A, B and C remain, in their old order. Here is gone because it was closed, not because it
    // was missing.
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].toObject().value("id").toString(), "ID-A");
    // B was a bare string before; the rewrite turned it into an object with a bookmark, although
    // its folder was never opened.
    EXPECT_EQ(stored[1].toObject().value("bookmark").toString(), text(harness.home / "B"));

    // Closing a workspace doesn't take the notice away; its time running out does.
    harness.timers->advance(AppModel::noticeDuration);
    EXPECT_FALSE(model->notice());
}

TEST(AppStartup, ALaterNoticeStaysItsFullTime)
{
    AppHarness harness;
    const auto model = harness.start();
    model->showNotice("first");
    // On the test's clock "first" appears at 0 s and "second" at 3 s. "second" must still show at
    // 7 s and be gone at 8 s, five seconds after it appeared. The time of "first" runs out in
    // between and must not take "second" with it.
    harness.timers->advance(std::chrono::seconds(3));
    model->showNotice("second");
    harness.timers->advance(std::chrono::seconds(4));
    EXPECT_EQ(model->notice(), "second");
    harness.timers->advance(std::chrono::seconds(1));
    EXPECT_FALSE(model->notice());
    // Both texts are announced, even though the second replaced the first before its time was up.
    EXPECT_EQ(harness.desktop->announced, (std::vector<std::string> { "first", "second" }));
}

TEST(AppStartup, CollectionIDIsStableAcrossOpeningsAndPathSpellings)
{
    AppHarness harness;
    makeCollection(harness.home / "api", "API", { { "a.yml", "" } });
    std::filesystem::create_directory_symlink(harness.home / "api", harness.home / "link");
    auto model = harness.start();
    // This is the folder the fake dialog hands back, so it must be set before
    // chooseCollectionFolder asks for one.
    harness.dialogs->nextFolder = harness.home / "api";
    model->chooseCollectionFolder();
    ASSERT_EQ(model->workspaces().size(), 1u);
    // Two ids with different lifetimes: secretID() belongs to the folder and must survive closing,
    // while id() belongs to one opening and must change with the next.
    const std::string id = model->workspaces()[0]->secretID();
    const UUID firstOpening = model->workspaces()[0]->id();
    // The id follows the real folder, not the text of its path: the symlink and the detour through
    // ".." both lead to the same one.
    EXPECT_EQ(model->library().collectionID(harness.home / "link"), id);
    EXPECT_EQ(model->library().collectionID(harness.home / "api" / ".." / "api" / "."), id);

    model->closeWorkspace(*model->workspaces()[0]);
    model->openFolder(harness.home / "api");
    ASSERT_EQ(model->workspaces().size(), 1u);
    EXPECT_EQ(model->workspaces()[0]->secretID(), id);
    EXPECT_NE(model->workspaces()[0]->id(), firstOpening);
}

TEST(AppStartup, RemembersOpenedFoldersForTheNextLaunch)
{
    AppHarness harness;
    makeCollection(harness.home / "api", "API", { { "a.yml", "" } });
    std::string id;
    {
        // This model is destroyed at the end of the block without prepareToQuit, so the folder
        // must be remembered without that call. The next start can learn of it only from disk.
        auto model = harness.start();
        model->openFolder(harness.home / "api");
        id = model->workspaces().at(0)->secretID();
    }
    const auto model = harness.start();
    ASSERT_EQ(model->workspaces().size(), 1u);
    EXPECT_EQ(model->workspaces()[0]->secretID(), id);
    EXPECT_EQ(model->selection()->item, "request:a.yml");
}

}  // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

TEST(StartupLater, theWindowComesFirstAndAQuitBeforeTheHistoryWasReadKeepsItsFile)
{
    AppHarness harness;
    makeCollection(harness.home / "api", "API", { { "a.yml", "https://a.test/a" } });
    {
        auto model = harness.start();
        model->openFolder(harness.home / "api");
        model->recordHistory(*model->workspaces()[0], model->request("a.yml", *model->workspaces()[0]),
            "https://a.test/a", HTTPResponse(200), std::nullopt);
        // Quitting leaves the history in its file, which the second launch below depends on.
        model->prepareToQuit();
    }
    const std::string written = fileText(harness.home / "data" / "History" / "history.json");
    // Makes sure that the file really holds the entry; comparing two files without it would prove
    // nothing.
    ASSERT_NE(written.find("https://a.test/a"), std::string::npos);

    auto later = harness.start(true);
    EXPECT_TRUE(later->workspaces().empty());
    EXPECT_TRUE(later->history().entries.empty());
    // The history in memory is empty just because it hasn't been read. Writing it out at this
    // point would erase the entry on disk.
    later->prepareToQuit();
    EXPECT_EQ(fileText(harness.home / "data" / "History" / "history.json"), written);

    int historyRead = 0;
    // Connected before the first call, so that the count covers both.
    QObject::connect(later.get(), &AppModel::historyChanged, [&] { ++historyRead; });
    later->loadRemembered();
    // The second call must do nothing: one signal, one history entry and one workspace, not two of
    // each.
    later->loadRemembered();
    EXPECT_EQ(historyRead, 1);
    EXPECT_EQ(later->history().entries.size(), 1u);
    ASSERT_EQ(later->workspaces().size(), 1u);
    EXPECT_EQ(later->selection()->item, "request:a.yml");
}

TEST(StartupLater, aChangeToTheHistoryBeforeItWasReadKeepsWhatTheFileHeld)
{
    AppHarness harness;
    makeCollection(harness.home / "api", "API", { { "a.yml", "https://a.test/a" } });
    {
        auto model = harness.start();
        model->openFolder(harness.home / "api");
        model->recordHistory(*model->workspaces()[0], model->request("a.yml", *model->workspaces()[0]),
            "https://a.test/old", HTTPResponse(200), std::nullopt);
        model->prepareToQuit();
    }
    auto later = harness.start(true);
    // loadRemembered isn't called in this test, so the folder is opened by hand.
    later->openFolder(harness.home / "api");
    later->recordHistory(*later->workspaces()[0], later->request("a.yml", *later->workspaces()[0]),
        "https://a.test/new", HTTPResponse(200), std::nullopt);
    // Recording an entry has to bring in the file's entries first. Otherwise the list would hold
    // just the new one, and saving it would lose the old. The newest entry stands at the front.
    ASSERT_EQ(later->history().entries.size(), 2u);
    EXPECT_EQ(later->history().entries[0].url, "https://a.test/new");
    EXPECT_EQ(later->history().entries[1].url, "https://a.test/old");
}

}  // namespace vellumbry::app::testing
