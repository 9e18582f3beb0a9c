/*
 * Checks how AppModel opens, closes and reloads collection folders, and what that does to its
 * workspaces, selection, run states and alert. A test first writes a folder below the harness's
 * home, then opens it with openFolder or openCollection, and reads the result from the model or
 * from the disk. The files have to exist before the opening, since that is when they are read.
 * What the user would answer comes from the harness's dialogs.
 */
#include "AppFakes.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    // The model is made by harness.start(), so the harness has to stay declared first: members are
    // initialized in order of declaration and destroyed in reverse, which also ends the model
    // before the harness.
    struct OpeningFixture : ::testing::Test {
        AppHarness harness;
        std::unique_ptr<AppModel> model = harness.start();
    };

}  // namespace

TEST_F(OpeningFixture, AFolderAlreadyOpenIsOnlySelected)
{
    makeCollection(harness.home / "api", "API", { { "a.yml", "" } });
    model->openFolder(harness.home / "api");
    // The same folder in another spelling: comparing the paths as text would open it a second time
    // and give two workspaces.
    model->openFolder(harness.home / "api" / ".." / "api" / ".");
    ASSERT_EQ(model->workspaces().size(), 1u);
    EXPECT_EQ(model->selection()->item, "collection");
}

TEST_F(OpeningFixture, OpeningRemovesTheTemporaryFilesOfSavesThatWereKilled)
{
    makeCollection(harness.home / "api", "API", { { "a.yml", "" } });
    const auto stale = harness.home / "api" / ".a.yml.Q1w2E3.vellumbry-tmp";
    writeFileAtomically(stale, "half a save");
    // Writing stamps the file with the current time, so its age can only be set afterwards. The
    // test covers a leftover five minutes old, not a fresh one.
    std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    model->openFolder(harness.home / "api");
    ASSERT_EQ(model->workspaces().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(OpeningFixture, FoldersBecomeCollectionsWhenEmptyOrWhenTheUserAgrees)
{
    const auto empty = harness.home / "Empty";
    // A folder that holds nothing but .git still counts as empty, so it becomes a collection
    // without a question and takes the folder's name.
    std::filesystem::create_directories(empty / ".git");
    model->openFolder(empty);
    EXPECT_TRUE(harness.dialogs->questions.empty());
    ASSERT_EQ(model->workspaces().size(), 1u);
    EXPECT_EQ(model->workspaces()[0]->collection().name, "Empty");
    EXPECT_EQ(model->selection()->item, "collection");

    const auto notes = harness.home / "Notes";
    std::filesystem::create_directories(notes);
    writeFileAtomically(notes / "readme.txt", "hello");
    model->openFolder(notes);
    // confirmAnswer still has its initial value here, which declines: no root file is written and
    // the count of workspaces stays at 1.
    EXPECT_EQ(harness.dialogs->questions.back(), "Make \u201CNotes\u201D a collection?");
    EXPECT_FALSE(std::filesystem::exists(notes / "opencollection.yml"));
    EXPECT_EQ(model->workspaces().size(), 1u);

    harness.dialogs->confirmAnswer = true;
    model->openFolder(notes);
    EXPECT_TRUE(std::filesystem::exists(notes / "opencollection.yml"));
    EXPECT_EQ(model->workspaces().size(), 2u);
}

TEST_F(OpeningFixture, ProblemsOfTheReaderShowAtMostEightLines)
{
    makeCollection(harness.home / "api", "API", { { "good.yml", "" } });
    // Ten unreadable files against a limit of eight lines: the collection keeps all ten problems,
    // the alert shows the first eight.
    for (int index = 0; index < 10; ++index)
        writeFileAtomically(harness.home / "api" / ("bad" + std::to_string(index) + ".yml"), "[unclosed");
    model->openFolder(harness.home / "api");
    ASSERT_EQ(model->workspaces().size(), 1u);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Some files weren\u2019t opened");
    const auto& problems = model->workspaces()[0]->collection().problems;
    ASSERT_EQ(problems.size(), 10u);
    std::string firstEight;
    // The break goes before each line but the first, so eight problems give seven breaks and the
    // message must end without one.
    for (std::size_t index = 0; index < 8; ++index)
        firstEight += (index ? "\n" : "") + problems[index];
    EXPECT_EQ(model->alert()->message, firstEight);
}

TEST_F(OpeningFixture, ClosingMovesTheSelectionAndReleasesTheRequestsState)
{
    makeCollection(harness.home / "A", "A", { { "a.yml", "" } });
    makeCollection(harness.home / "B", "B", { { "b.yml", "" } });
    model->openFolder(harness.home / "A");
    model->openFolder(harness.home / "B");
    Workspace& a = *model->workspaces()[0];
    // Held as a shared_ptr because closing takes B out of the model's list, and the test still
    // passes *b to hasRunState afterwards. A stays open, so a reference is enough for it.
    std::shared_ptr<Workspace> b = model->workspaces()[1];
    RunState& runOfA = model->runState("a.yml", a);
    EXPECT_EQ(&runOfA, &model->runState("a.yml", a));
    // The same request id in another workspace has a state of its own, so a state belongs to the
    // pair of workspace and id.
    EXPECT_NE(&runOfA, &model->runState("a.yml", *b));
    model->runState("b.yml", *b);

    model->closeWorkspace(*b);
    EXPECT_FALSE(model->hasRunState("b.yml", *b));
    EXPECT_TRUE(model->hasRunState("a.yml", a));
    // B was opened last and held the selection. It moves to a request of the remaining collection,
    // not to the collection's own item.
    EXPECT_EQ(model->selection()->workspace, a.id());
    EXPECT_EQ(model->selection()->item, "request:a.yml");

    // Closing one that does not hold the selection keeps it.
    model->openFolder(harness.home / "B");
    model->setSelection(Selection { a.id(), "collection" });
    model->closeWorkspace(*model->workspaces()[1]);
    EXPECT_EQ(model->selection()->item, "collection");
}

TEST_F(OpeningFixture, ReloadingAfterTheSelectedFileWentAwayMovesTheSelection)
{
    makeCollection(harness.home / "api", "API", { { "a.yml", "" }, { "b.yml", "" } });
    Workspace* workspace = model->openCollection(harness.home / "api", true);
    model->setSelection(Selection { workspace->id(), "request:b.yml" });
    model->runState("b.yml", *workspace);
    std::filesystem::remove(harness.home / "api" / "b.yml");
    // The file was removed behind the model's back; reload is called directly, so the test doesn't
    // depend on a folder watcher.
    model->reload(*workspace);
    EXPECT_EQ(model->selection()->item, "request:a.yml");
    EXPECT_FALSE(model->hasRunState("b.yml", *workspace));
}

TEST_F(OpeningFixture, ARootFileThatDoesNotReadOpensWithItsProblemAndNothingElse)
{
    const auto folder = harness.home / "broken";
    std::filesystem::create_directories(folder);
    writeFileAtomically(folder / "opencollection.yml", "name: [unclosed");
    makeCollection(harness.home / "api", "API", { { "a.yml", "" } });

    // At start-up, without a word; asked for, with the problem in the alert.
    const Workspace* quiet = model->openCollection(folder, false);
    ASSERT_NE(quiet, nullptr);
    EXPECT_FALSE(model->alert());
    model->closeWorkspace(*model->workspaces()[0]);
    Workspace* broken = model->openCollection(folder, true);
    ASSERT_NE(broken, nullptr);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Some files weren\u2019t opened");
    const auto& problems = broken->collection().problems;
    ASSERT_EQ(problems.size(), 1u);
    // Only the start is compared, because the rest of the sentence is the YAML parser's own
    // message.
    EXPECT_TRUE(problems[0].starts_with("opencollection.yml: This isn\u2019t valid YAML: ")) << problems[0];
    EXPECT_EQ(model->alert()->message, problems[0]);
    EXPECT_EQ(broken->collection().name, "broken");
    EXPECT_TRUE(broken->collection().items.empty());

    // Nothing of it is written, and it stays remembered when another collection opens.
    model->answerAlert(false);
    model->newRequest(RequestKind::http, broken);
    EXPECT_EQ(model->alert()->title, "\u201Cbroken\u201D can\u2019t be changed now");
    EXPECT_EQ(fileText(folder / "opencollection.yml"), "name: [unclosed");
    model->openFolder(harness.home / "api");
    const std::string remembered = fileText(harness.settingsFile());
    // Opening the second collection must not drop the broken one from the settings, or it would be
    // gone at the next start.
    EXPECT_NE(remembered.find(Library::canonical(folder).string()), std::string::npos) << remembered;
}

TEST_F(OpeningFixture, TargetFolderFollowsTheSelection)
{
    makeCollection(harness.home / "api", "API", { { "users/list.yml", "" } });
    Workspace* workspace = model->openCollection(harness.home / "api", true);
    makeCollection(harness.home / "other", "Other");
    Workspace* other = model->openCollection(harness.home / "other", true);
    // A request gives the folder it lies in, a folder gives itself, and the collection item gives
    // the empty id of the top level.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "request:users/list.yml", "users" }, { "folder:users", "users" }, { "collection", "" }
    };
    for (const auto& [item, expected] : cases) {
        model->setSelection(Selection { workspace->id(), item });
        EXPECT_EQ(model->targetFolderID(*workspace), expected) << item;
        // The selection lies in the first collection, so the other one falls back to its top level
        // in each case.
        EXPECT_EQ(model->targetFolderID(*other), "") << item;
    }
}

TEST_F(OpeningFixture, ShowInFileManagerNamesTheItemsPath)
{
    makeCollection(harness.home / "api", "API", { { "users/list.yml", "" } });
    Workspace* workspace = model->openCollection(harness.home / "api", true);
    model->revealInFinder(*workspace, "folder:users");
    model->revealInFinder(*workspace);
    EXPECT_EQ(harness.desktop->revealed,
        (std::vector<std::filesystem::path> { harness.home / "api" / "users", harness.home / "api" }));
}

}  // namespace vellumbry::app::testing
