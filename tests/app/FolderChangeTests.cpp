#include "AppFakes.h"

#include "building/TextRules.h"

#include "support/GitRepository.h"
#include "support/RecordingServer.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vellumbry::app::testing {
namespace {

namespace fs = std::filesystem;

using vellumbry::testing::commitAll;
using vellumbry::testing::git;

const std::string teamHeader = "  headers:\n    - name: X-Team\n      value: platform\n";

// A collection in a Git repository of its own: on "main" Users, Orders and admin/Audit; on
// "feature" Users is a POST to v2 with a team header, Orders and admin/Audit are gone and
// Invoices is new. Checked out at "main".
struct FolderChangeFixture : ::testing::Test {
    AppHarness harness;
    fs::path folder = harness.home / "api";
    std::unique_ptr<AppModel> model;
    Workspace* workspace = nullptr;

    void SetUp() override
    {
        makeTeamRepository(folder, "https://api.test");
        git(folder,
            { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature") });
        writeFile(folder / "Users.yml", requestFile("Users", 1, "POST", "https://api.test/v2/users", teamHeader));
        fs::remove(folder / "Orders.yml");
        fs::remove_all(folder / "admin");
        writeFile(folder / "Invoices.yml", requestFile("Invoices", 3, "GET", "https://api.test/invoices"));
        commitAll(folder, "feature");
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    }

    // The app started, with the collection open (reopened when it remembers it).
    void open()
    {
        model = harness.start();
        workspace = model->workspaces().empty() ? model->openCollection(folder, true) : model->workspaces()[0].get();
        ASSERT_NE(workspace, nullptr);
    }
    // Waits (bounded) until the app has read in what changed: the watcher's pause passes on
    // the test's clock each round.
    bool waitForDisk(const std::function<bool()>& condition)
    {
        return pumpUntil([&] {
            harness.timers->advance(AppModel::watchDelay);
            return condition();
        });
    }
    const APIRequest* shown(const std::string& id) const { return workspace->collection().request(id); }
    void edit(const std::string& id, const std::function<void(APIRequest&)>& change)
    {
        APIRequest edited = model->request(id, *workspace);
        change(edited);
        model->updateRequest(edited, *workspace);
    }
    std::string diffStat() const { return git(folder, { QStringLiteral("diff"), QStringLiteral("--stat=200") }); }
    std::string status() const { return git(folder, { QStringLiteral("status"), QStringLiteral("--porcelain") }); }
};

} // namespace

TEST_F(FolderChangeFixture, ACheckoutIsReadInAndATypedEditChangesOnlyItsLineOnTheNewBranch)
{
    open();
    git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature") });
    ASSERT_TRUE(waitForDisk([&] { return shown("Invoices.yml") != nullptr; }));
    EXPECT_EQ(shown("Users.yml")->method, "POST");
    EXPECT_EQ(shown("Users.yml")->headers.size(), 1u);
    EXPECT_EQ(shown("Orders.yml"), nullptr);
    EXPECT_EQ(shown("admin/Audit.yml"), nullptr);
    EXPECT_EQ(workspace->collection().folder("admin"), nullptr);

    edit("Users.yml", [](APIRequest& users) { users.url += "?page=2"; });
    harness.timers->advance(AppModel::saveDelay);
    EXPECT_EQ(status(), " M Users.yml\n");
    const std::string changed = git(folder, { QStringLiteral("diff"), QStringLiteral("-U0") });
    EXPECT_NE(changed.find("\n-  url: https://api.test/v2/users\n+  url: https://api.test/v2/users?page=2\n"),
        std::string::npos)
        << changed;
    EXPECT_NE(diffStat().find("1 file changed, 1 insertion(+), 1 deletion(-)"), std::string::npos) << diffStat();
    EXPECT_FALSE(model->alert());
}

TEST_F(FolderChangeFixture, ASecondWriterBetweenTwoEditsKeepsItsChange)
{
    git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature") });
    open();
    edit("Users.yml", [](APIRequest& users) { users.url = "https://api.test/v3/users"; });
    harness.timers->advance(AppModel::saveDelay);

    // A script adds a header and renames the request; the app reads it before the next edit.
    std::string text = fileText(folder / "Users.yml");
    text.replace(text.find("name: Users"), 11, "name: List users");
    text += "    - name: X-Script\n      value: added\n";
    writeFile(folder / "Users.yml", text);
    ASSERT_TRUE(waitForDisk([&] { return shown("Users.yml")->name == "List users"; }));

    edit("Users.yml", [](APIRequest& users) { users.method = "PUT"; });
    harness.timers->advance(AppModel::saveDelay);
    std::string expected = text;
    expected.replace(expected.find("method: POST"), 12, "method: PUT");
    EXPECT_EQ(fileText(folder / "Users.yml"), expected);
    EXPECT_FALSE(model->alert());
}

TEST_F(FolderChangeFixture, AnEditWaitingWhileItsFileChangesOrGoesIsKeptAsideUntilTheUserChooses)
{
    struct Case {
        const char* name;
        std::string id;
        bool deleteIt;
        bool keepMine;
        std::string title;
        // Where the kept version is: its folder gone, it is saved again in the folder above.
        std::string savedAt;
    };
    const std::vector<Case> cases {
        { "changed, the file's version kept", "Users.yml", false, false,
            "\u201CUsers.yml\u201D changed outside Vellumbry", "Users.yml" },
        { "changed, my version kept", "Users.yml", false, true, "\u201CUsers.yml\u201D changed outside Vellumbry",
            "Users.yml" },
        { "deleted, left deleted", "admin/Audit.yml", true, false,
            "\u201Cadmin/Audit.yml\u201D was deleted outside Vellumbry", "" },
        { "deleted, saved again", "admin/Audit.yml", true, true,
            "\u201Cadmin/Audit.yml\u201D was deleted outside Vellumbry", "Audit.yml" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("main") });
        open();
        edit(test.id, [](APIRequest& request) { request.url = "https://mine.test"; });
        if (test.deleteIt)
            fs::remove_all(folder / "admin");
        else
            writeFile(folder / test.id, requestFile("Users", 1, "GET", "https://theirs.test", teamHeader));
        ASSERT_TRUE(waitForDisk([&] { return !model->keptEdits().empty() && model->alert(); }));
        EXPECT_EQ(model->alert()->title, test.title);
        ASSERT_TRUE(model->alert()->dismissal);
        // Nothing written over the change, nothing made again; the app shows the file's version.
        if (test.deleteIt) {
            EXPECT_FALSE(fs::exists(folder / "admin"));
            EXPECT_TRUE(waitForDisk([&] { return shown(test.id) == nullptr; }));
        } else {
            EXPECT_NE(fileText(folder / test.id).find("https://theirs.test"), std::string::npos);
            EXPECT_TRUE(waitForDisk([&] { return shown(test.id)->url == "https://theirs.test"; }));
        }

        model->answerAlert(test.keepMine);
        EXPECT_TRUE(model->keptEdits().empty());
        EXPECT_FALSE(model->alert());
        if (test.keepMine) {
            EXPECT_NE(fileText(folder / test.savedAt).find("https://mine.test"), std::string::npos);
            ASSERT_NE(shown(test.savedAt), nullptr);
            EXPECT_EQ(shown(test.savedAt)->url, "https://mine.test");
            EXPECT_EQ(fs::exists(folder / "admin"), !test.deleteIt);
        } else if (test.deleteIt) {
            EXPECT_FALSE(fs::exists(folder / "admin"));
        } else {
            EXPECT_NE(fileText(folder / test.id).find("https://theirs.test"), std::string::npos);
        }
        model.reset();
    }
}

// A checkout under an edit waiting to be saved, read in before the save or found by it: the
// edit goes on over what the checkout brought where the two changed different fields; where both
// changed the URL the question names both values, and no answer undoes the checkout's method or
// header, which the user never touched.
TEST_F(FolderChangeFixture, AnEditMeetsACheckoutFieldByField)
{
    const std::string feature
        = requestFile("Users", 1, "POST", "https://api.test/v2/users", teamHeader);
    struct Case {
        const char* name;
        std::function<void(APIRequest&)> edit;
        bool savedFirst;
        std::optional<bool> keepMine; // none: nothing is asked
        std::string file;
    };
    const std::vector<Case> cases {
        { "the user documents it, the checkout read in first",
            [](APIRequest& users) { users.docs = "Lists the users."; }, false, std::nullopt,
            feature + "\ndocs: Lists the users.\n" },
        { "the user documents it, the save comes first", [](APIRequest& users) { users.docs = "Lists the users."; },
            true, std::nullopt, feature + "\ndocs: Lists the users.\n" },
        { "both changed the URL, the user's kept", [](APIRequest& users) { users.url += "?page=2"; }, false, true,
            requestFile("Users", 1, "POST", "https://api.test/users?page=2", teamHeader) },
        { "both changed the URL, the file's kept", [](APIRequest& users) { users.url += "?page=2"; }, true, false,
            feature },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("main") });
        open();
        edit("Users.yml", test.edit);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature") });
        if (test.savedFirst)
            harness.timers->advance(AppModel::saveDelay);
        if (test.keepMine) {
            ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
            EXPECT_EQ(model->alert()->title, "\u201CUsers.yml\u201D changed outside Vellumbry");
            EXPECT_EQ(model->alert()->message,
                "Another program changed the file while your edit of \u201CUsers\u201D was waiting to be saved. "
                "Vellumbry shows the file\u2019s version now and kept your edit aside.\n\n"
                "You both changed:\nURL: yours https://api.test/users?page=2, the file\u2019s "
                "https://api.test/v2/users\n\n"
                "Keep My Version saves your changes with the file\u2019s other changes; Keep the File\u2019s Version "
                "gives up your edit.");
            EXPECT_EQ(shown("Users.yml")->url, "https://api.test/v2/users");
            model->answerAlert(*test.keepMine);
        } else {
            ASSERT_TRUE(waitForDisk([&] { return shown("Users.yml")->method == "POST"; }));
            harness.timers->advance(AppModel::saveDelay);
        }
        EXPECT_TRUE(pumpUntil([&] { return fileText(folder / "Users.yml") == test.file; }))
            << fileText(folder / "Users.yml");
        EXPECT_FALSE(model->alert());
        EXPECT_TRUE(model->keptEdits().empty());
        EXPECT_EQ(shown("Users.yml")->method, "POST");
        EXPECT_EQ(shown("Users.yml")->headers.size(), 1u);
        model.reset();
    }
}

// A program that writes a file in place with the same size and puts its modification time back
// (touch -r, tools that keep timestamps) leaves only the change time to tell.
TEST_F(FolderChangeFixture, ARewriteThatKeepsSizeInodeAndModificationTimeIsSeen)
{
    const auto rewriteKeepingTimes = [&](const std::string& from, const std::string& to) {
        const fs::path users = folder / "Users.yml";
        std::string text = fileText(users);
        ASSERT_EQ(from.size(), to.size());
        text.replace(text.find(from), from.size(), to);
        const auto inode = fileIdentity(users)->inode;
        const auto modified = fs::last_write_time(users);
        {
            std::ofstream out(users, std::ios::binary | std::ios::in | std::ios::out);
            out << text;
        }
        fs::last_write_time(users, modified);
        ASSERT_EQ(fileIdentity(users)->inode, inode);
        ASSERT_EQ(fs::last_write_time(users), modified);
    };
    open();
    rewriteKeepingTimes("api.test/users", "api.test/usera");
    model->checkFolders();
    EXPECT_TRUE(pumpUntil([&] { return shown("Users.yml")->url == "https://api.test/usera"; }));

    // With an edit waiting: the file's version is what the app shows once the user keeps it.
    edit("Users.yml", [](APIRequest& users) { users.url = "https://api.test/mine"; });
    rewriteKeepingTimes("api.test/usera", "api.test/userb");
    harness.timers->advance(AppModel::saveDelay);
    ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
    EXPECT_NE(model->alert()->message.find("URL: yours https://api.test/mine, the file\u2019s https://api.test/userb"),
        std::string::npos)
        << model->alert()->message;
    model->answerAlert(false);
    EXPECT_EQ(shown("Users.yml")->url, "https://api.test/userb");
    EXPECT_EQ(model->request("Users.yml", *workspace).url, "https://api.test/userb");
    EXPECT_NE(fileText(folder / "Users.yml").find("https://api.test/userb"), std::string::npos);
}

// A committed link that leads out of the repository (to a file in the user's home) is no team
// request and no team environment: it is skipped and named, whether it is there at the start or
// comes later.
TEST_F(FolderChangeFixture, FileLinksLeadingOutOfTheCollectionAreSkippedWithAProblemLine)
{
    writeFile(harness.home / "outside.yml", requestFile("Private", 1, "GET", "https://private.test"));
    writeFile(harness.home / "outside-env.yml", "name: Private\nvariables:\n  - name: token\n    value: mine\n");
    fs::create_symlink(harness.home / "outside.yml", folder / "Login.yml");
    commitAll(folder, "a link to a file of one teammate's home");
    open();
    EXPECT_EQ(shown("Login.yml"), nullptr);
    const std::string login = "Login.yml: leads outside the collection folder, so it was skipped.";
    EXPECT_EQ(workspace->collection().problems, std::vector<std::string> { login });

    fs::create_directories(folder / "environments");
    fs::create_symlink(harness.home / "outside-env.yml", folder / "environments" / "Prod.yml");
    ASSERT_TRUE(waitForDisk([&] { return workspace->collection().problems.size() == 2; }));
    EXPECT_EQ(workspace->collection().problems,
        (std::vector<std::string> {
            login, "environments/Prod.yml: leads outside the collection folder, so it was skipped." }));
    EXPECT_TRUE(workspace->collection().environments.empty());
    EXPECT_EQ(shown("Login.yml"), nullptr);
    EXPECT_EQ(model->notice(), "Couldn\u2019t read environments/Prod.yml: leads outside the collection folder, so it was skipped.");
}

TEST_F(FolderChangeFixture, ReloadWritesAHeldEditOnlyOverItsUnchangedFile)
{
    open();
    edit("Users.yml", [](APIRequest& users) { users.url = "https://mine.test"; });
    edit("Orders.yml", [](APIRequest& orders) { orders.url = "https://mine.test/orders"; });
    writeFile(folder / "Users.yml", requestFile("Users", 1, "POST", "https://api.test/v2/users", teamHeader));
    // Before the watcher has said anything.
    model->reload(*workspace);

    EXPECT_EQ(fileText(folder / "Users.yml"), requestFile("Users", 1, "POST", "https://api.test/v2/users", teamHeader));
    EXPECT_EQ(shown("Users.yml")->url, "https://api.test/v2/users");
    ASSERT_EQ(model->keptEdits().size(), 1u);
    EXPECT_EQ(model->keptEdits()[0].mine.url, "https://mine.test");
    EXPECT_NE(fileText(folder / "Orders.yml").find("https://mine.test/orders"), std::string::npos);
}

TEST_F(FolderChangeFixture, AFileWithAByteOrderMarkOpensAndKeepsItsMarkWhenEdited)
{
    const std::string mark = "\xEF\xBB\xBF";
    writeFile(folder / "Windows.yml", mark + requestFile("Windows", 4, "GET", "https://api.test/windows"));
    commitAll(folder, "written on Windows");
    open();
    ASSERT_NE(shown("Windows.yml"), nullptr);
    EXPECT_TRUE(workspace->collection().problems.empty());

    edit("Windows.yml", [](APIRequest& windows) { windows.url += "?page=2"; });
    harness.timers->advance(AppModel::saveDelay);
    EXPECT_TRUE(fileText(folder / "Windows.yml").starts_with(mark));
    const std::string changed = git(folder, { QStringLiteral("diff"), QStringLiteral("-U0") });
    EXPECT_NE(changed.find("\n-  url: https://api.test/windows\n+  url: https://api.test/windows?page=2\n"),
        std::string::npos)
        << changed;
    EXPECT_NE(diffStat().find("1 file changed, 1 insertion(+), 1 deletion(-)"), std::string::npos) << diffStat();
}

TEST_F(FolderChangeFixture, ChangesAreLookedForWhenTheWindowBecomesActive)
{
    open();
    writeFile(folder / "Invoices.yml", requestFile("Invoices", 3, "GET", "https://api.test/invoices"));
    // The watcher's pause never ends on the test's clock here: only the look finds the file.
    model->checkFolders();
    EXPECT_TRUE(pumpUntil([&] { return shown("Invoices.yml") != nullptr; }));
}

TEST_F(FolderChangeFixture, MergeConflictsAreNamedEverywhereAndNeverWrittenOver)
{
    // Both branches change Orders' URL; the other one also the collection's name.
    git(folder,
        { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other"),
            QStringLiteral("main") });
    writeFile(folder / "Orders.yml", requestFile("Orders", 2, "GET", "https://other.test/orders"));
    writeFile(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Other API\n");
    commitAll(folder, "other");
    git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    writeFile(folder / "Orders.yml", requestFile("Orders", 2, "GET", "https://main.test/orders"));
    commitAll(folder, "main again");
    open();
    model->setSelection(Selection { workspace->id(), "request:Orders.yml" });

    git(folder, { QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("other") });
    const std::string conflicted = fileText(folder / "Orders.yml");
    ASSERT_NE(conflicted.find("<<<<<<<"), std::string::npos) << conflicted;
    const std::string problem = "Orders.yml: unresolved merge conflict (<<<<<<< at line 8)";

    // A rename before the app has read the merge moves nothing and writes nothing.
    model->rename(Selection { workspace->id(), "request:Orders.yml" }, "Purchases");
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t rename it");
    EXPECT_EQ(model->alert()->message,
        "\u201COrders.yml\u201D changed on disk since Vellumbry read it, so Vellumbry left it as it is. It shows the "
        "file\u2019s version now.");
    EXPECT_FALSE(fs::exists(folder / "Purchases.yml"));
    EXPECT_EQ(fileText(folder / "Orders.yml"), conflicted);
    ASSERT_TRUE(waitForDisk([&] { return shown("Orders.yml") == nullptr; }));
    EXPECT_EQ(workspace->collection().problems, std::vector<std::string> { problem });
    EXPECT_EQ(model->notice(), "Couldn\u2019t read " + problem);

    // Reload and start-up list it as well.
    model->reload(*workspace);
    EXPECT_EQ(workspace->collection().problems, std::vector<std::string> { problem });
    model.reset();
    const auto again = harness.start();
    ASSERT_EQ(again->workspaces().size(), 1u);
    EXPECT_EQ(again->workspaces()[0]->collection().problems, std::vector<std::string> { problem });
    EXPECT_EQ(fileText(folder / "Orders.yml"), conflicted);
}

TEST_F(FolderChangeFixture, AConflictedRootFileKeepsTheCollectionOpenAndRememberedUntilItIsMended)
{
    git(folder,
        { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other"),
            QStringLiteral("main") });
    writeFile(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Other API\n");
    commitAll(folder, "other");
    git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    writeFile(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Main API\n");
    commitAll(folder, "main again");
    git(folder, { QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("other") });
    open();
    model.reset();

    // Started with the conflict: the collection is there with its one problem.
    makeCollection(harness.home / "second", "Second");
    model = harness.start();
    ASSERT_EQ(model->workspaces().size(), 1u);
    workspace = model->workspaces()[0].get();
    EXPECT_EQ(workspace->collection().problems,
        std::vector<std::string> { "opencollection.yml: unresolved merge conflict (<<<<<<< at line 4)" });
    // Its requests are listed, read-only.
    EXPECT_NE(shown("Users.yml"), nullptr);
    EXPECT_NE(shown("admin/Audit.yml"), nullptr);
    EXPECT_TRUE(workspace->isReadOnly());
    model->openFolder(harness.home / "second");
    EXPECT_NE(fileText(harness.settingsFile()).find(Library::canonical(folder).string()), std::string::npos);

    // Mended, it opens as it was.
    writeFile(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Merged API\n");
    ASSERT_TRUE(waitForDisk([&] { return workspace->collection().name == "Merged API"; }));
    EXPECT_FALSE(workspace->isReadOnly());
    EXPECT_TRUE(workspace->collection().problems.empty());
    EXPECT_NE(shown("Users.yml"), nullptr);
}

TEST_F(FolderChangeFixture, AConflictInTheRootFileBreaksNothingElse)
{
    // The other branch renames the collection and changes Orders; main renames it too.
    git(folder,
        { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other"),
            QStringLiteral("main") });
    writeFile(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Other API\n");
    writeFile(folder / "Orders.yml", requestFile("Orders", 2, "GET", "https://other.test/orders"));
    commitAll(folder, "other");
    git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    writeFile(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Main API\n");
    commitAll(folder, "main again");
    open();
    // Edits of an untouched file and of one the merge changes wait to be saved.
    edit("Users.yml", [](APIRequest& users) { users.url = "https://mine.test/users"; });
    edit("Orders.yml", [](APIRequest& orders) { orders.url = "https://mine.test/orders"; });

    git(folder, { QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("other") });
    const std::string problem = "opencollection.yml: unresolved merge conflict (<<<<<<< at line 4)";
    // Read while the edits still wait: the test's clock stands still.
    model->checkFolders();
    ASSERT_TRUE(pumpUntil([&] { return workspace->rootProblem().has_value(); }));
    // Everything stays listed, read-only, the root's problem first.
    EXPECT_TRUE(workspace->isReadOnly());
    ASSERT_FALSE(workspace->collection().problems.empty());
    EXPECT_EQ(workspace->collection().problems.front(), problem);
    EXPECT_EQ(workspace->collection().name, "Main API");
    EXPECT_NE(shown("admin/Audit.yml"), nullptr);
    // Nothing may be written now: both edits go aside, each with its question, and the editors
    // show the files as they are (what is shown is what a send sends).
    ASSERT_EQ(model->keptEdits().size(), 2u);
    EXPECT_EQ(model->keptEdits()[0].mine.id, "Orders.yml");
    EXPECT_EQ(model->keptEdits()[1].mine.id, "Users.yml");
    EXPECT_EQ(shown("Users.yml")->url, "https://api.test/users");
    EXPECT_EQ(shown("Orders.yml")->url, "https://other.test/orders");
    EXPECT_FALSE(model->hasPendingSave("Users.yml", *workspace));
    // The file the merge changed is asked about as any changed file.
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "\u201COrders.yml\u201D changed outside Vellumbry");
    model->answerAlert(true);
    EXPECT_NE(fileText(folder / "Orders.yml").find("url: https://mine.test/orders"), std::string::npos);
    // The untouched file's edit says why it wasn't saved.
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t save \u201CUsers\u201D");
    EXPECT_EQ(model->alert()->message,
        "\u201Copencollection.yml\u201D stopped reading while your edit was waiting to be saved (unresolved merge "
        "conflict (<<<<<<< at line 4)), so Vellumbry didn\u2019t save it. Vellumbry shows the file\u2019s version "
        "now and kept your edit aside until you choose.");
    harness.timers->advance(AppModel::saveDelay);
    EXPECT_EQ(fileText(folder / "Users.yml"), requestFile("Users", 1, "GET", "https://api.test/users"));
    // Edits typed now are refused: the collection is read-only until the root file reads.
    APIRequest typed = *shown("Users.yml");
    typed.url = "https://typed-during-conflict.test/users";
    model->updateRequest(typed, *workspace);
    EXPECT_EQ(shown("Users.yml")->url, "https://api.test/users");

    // Chosen on purpose, the kept edit is written into its own file (one line), and asked about no more.
    model->answerAlert(true);
    EXPECT_TRUE(model->keptEdits().empty());
    EXPECT_FALSE(model->alert());
    const std::string users = git(folder, { QStringLiteral("diff"), QStringLiteral("-U0"), QStringLiteral("Users.yml") });
    EXPECT_NE(users.find("\n-  url: https://api.test/users\n+  url: https://mine.test/users\n"), std::string::npos)
        << users;

    // Mended, nothing more is written.
    writeFile(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Merged API\n");
    ASSERT_TRUE(waitForDisk([&] { return workspace->collection().name == "Merged API"; }));
    harness.timers->advance(AppModel::saveDelay);
    EXPECT_NE(fileText(folder / "Users.yml").find("url: https://mine.test/users"), std::string::npos);
    EXPECT_FALSE(model->alert());
}

TEST_F(FolderChangeFixture, AnEditKeptAsideOutlivesTheAppAndTheCollectionAndItsQuestionComesBack)
{
    // How the app or the collection ends while the edit waits for the user's choice.
    enum class End { quitWithTheQuestionUp, quitRightAfterTheChange, closeTheCollection };
    struct Case {
        const char* name;
        End end;
    };
    const std::vector<Case> cases {
        { "quit with the question up", End::quitWithTheQuestionUp },
        { "quit before the watcher saw the change", End::quitRightAfterTheChange },
        { "the collection closed", End::closeTheCollection },
    };
    const std::string theirs = requestFile("Users", 1, "GET", "https://theirs.test", teamHeader);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("main") });
        fs::remove_all(harness.home / "data");
        open();
        edit("Users.yml", [](APIRequest& users) {
            users.url = "https://mine.test";
            users.auth = Auth::bearer("typed-s3cr3t");
        });
        writeFile(folder / "Users.yml", theirs);
        if (test.end == End::quitWithTheQuestionUp) {
            ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
        }
        if (test.end == End::closeTheCollection) {
            ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
            model->closeWorkspace(*workspace);
            EXPECT_TRUE(model->keptEdits().empty());
        } else {
            model->prepareToQuit();
            model.reset();
        }

        // Kept in the app's data, never in the collection, and the typed secret not in clear.
        EXPECT_EQ(fileText(folder / "Users.yml"), theirs);
        EXPECT_EQ(status(), " M Users.yml\n");
        const std::string kept = fileText(harness.home / "data" / "kept-edits.json");
        EXPECT_NE(kept.find("https://mine.test"), std::string::npos) << kept;
        EXPECT_EQ(kept.find("typed-s3cr3t"), std::string::npos) << kept;
        EXPECT_EQ(fs::status(harness.home / "data" / "kept-edits.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

        if (test.end == End::closeTheCollection)
            workspace = model->openCollection(folder, true);
        else
            open();
        ASSERT_NE(workspace, nullptr);
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, "\u201CUsers.yml\u201D changed outside Vellumbry");
        ASSERT_EQ(model->keptEdits().size(), 1u);
        EXPECT_EQ(model->keptEdits()[0].mine.url, "https://mine.test");
        EXPECT_EQ(model->keptEdits()[0].mine.auth, Auth::bearer("typed-s3cr3t"));
        ASSERT_TRUE(model->keptEdits()[0].baseline);
        EXPECT_EQ(model->keptEdits()[0].baseline->url, "https://api.test/users");
        EXPECT_EQ(shown("Users.yml")->url, "https://theirs.test");

        model->answerAlert(true);
        EXPECT_TRUE(model->keptEdits().empty());
        EXPECT_NE(fileText(folder / "Users.yml").find("url: https://mine.test"), std::string::npos);
        EXPECT_EQ(fileText(folder / "Users.yml").find("typed-s3cr3t"), std::string::npos);
        EXPECT_EQ(harness.secrets->get("token", workspace->secretID()), "typed-s3cr3t");
        // Answered, it is asked no more.
        model.reset();
        open();
        EXPECT_FALSE(model->alert());
        EXPECT_TRUE(model->keptEdits().empty());
        model.reset();
    }
}

// A kept-edits file another program damaged is put beside, whole, before the next edits are kept.
TEST_F(FolderChangeFixture, ADamagedKeptEditsFileIsPutAsideNotWrittenOver)
{
    const fs::path kept = harness.home / "data" / "kept-edits.json";
    const std::string damaged = "{\"collections\": [\"https://mine-from-yesterday.test\"";
    fs::create_directories(kept.parent_path());
    writeFile(kept, damaged);
    open();
    edit("Users.yml", [](APIRequest& users) { users.url = "https://mine.test"; });
    writeFile(folder / "Users.yml", requestFile("Users", 1, "GET", "https://theirs.test", teamHeader));
    ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
    model->prepareToQuit();
    model.reset();

    EXPECT_EQ(fileText(fs::path(kept).concat(".damaged")), damaged);
    EXPECT_NE(fileText(kept).find("https://mine.test"), std::string::npos);
    open();
    ASSERT_EQ(model->keptEdits().size(), 1u);
    EXPECT_EQ(model->keptEdits()[0].mine.url, "https://mine.test");
}

// On disk both sides' secrets are masked or referenced; the question about them names each one
// "a secret value": a key in the URL's query, a credential header, whatever its scheme.
TEST_F(FolderChangeFixture, AQuestionNamesEverySecretASecretValue)
{
    open();
    edit("Users.yml", [](APIRequest& users) {
        users.url = "https://api.test/users?token=sk-MINE-SECRET-111&page=2";
        users.headers
            = { KeyValue("Authorization", "Bearer sk-MINE-HDR-222"), KeyValue("Cookie", "sid=MINE-COOKIE-333") };
    });
    writeFile(folder / "Users.yml",
        requestFile("Users", 1, "GET", "https://api.test/v2/users?token=sk-THEIRS-SECRET-999&page=2",
            "  headers:\n    - name: Authorization\n      value: Bearer sk-THEIRS-HDR-999\n"
            "    - name: Cookie\n      value: sid=THEIRS-COOKIE-999\n"));
    ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
    const std::string question = model->alert()->title + "\n" + model->alert()->message;
    EXPECT_NE(question.find("URL: yours https://api.test/users?token=(a secret value)&page=2, the file\u2019s "
                            "https://api.test/v2/users?token=(a secret value)&page=2"),
        std::string::npos)
        << question;
    EXPECT_NE(question.find("Header \u201CAuthorization\u201D: yours a secret value, the file\u2019s a secret value"),
        std::string::npos)
        << question;
    EXPECT_NE(question.find("Header \u201CCookie\u201D: yours a secret value, the file\u2019s a secret value"),
        std::string::npos)
        << question;
    for (const std::string secret : { "SECRET-111", "HDR-222", "COOKIE-333", "SECRET-999", "HDR-999", "COOKIE-999" })
        EXPECT_EQ(question.find(secret), std::string::npos) << secret;
}

// Giving up an edit gives up the secrets typed into it, which no question shows: the question
// names their fields, as one both sides changed or as one the edit alone changed.
TEST_F(FolderChangeFixture, AQuestionNamesTheSecretFieldsTheEditChanged)
{
    struct Case {
        const char* name;
        std::string theirs;
        std::vector<std::string> named;
    };
    const std::string bearer = "  auth:\n    type: bearer\n    token: \"{{teamToken}}\"\n";
    const std::vector<Case> cases {
        { "the file changed the token too", requestFile("Users", 1, "GET", "https://mine.test/users", bearer),
            { "You both changed:\nToken: yours a secret value, the file\u2019s {{teamToken}}" } },
        { "the file changed the URL", requestFile("Users", 1, "GET", "https://theirs.test/users"),
            { "You both changed:\nURL: yours https://mine.test/users, the file\u2019s https://theirs.test/users\n\n"
              "Your edit also changed:\nToken: a secret value\n\nKeep My Version" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("main") });
        open();
        edit("Users.yml", [](APIRequest& users) {
            users.url = "https://mine.test/users";
            users.auth = Auth::bearer("MINE-TYPED-2");
        });
        writeFile(folder / "Users.yml", test.theirs);
        ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
        const std::string question = model->alert()->message;
        for (const std::string& named : test.named)
            EXPECT_NE(question.find(named), std::string::npos) << question;
        EXPECT_EQ(question.find("MINE-TYPED-2"), std::string::npos) << question;
        model->answerAlert(false);
        model.reset();
    }
}

// A question left up while the file changes again names what the file holds now, and "Keep My
// Version" writes over that, keeping what else the second change brought; a second change that
// leaves nothing to choose takes the question away and the edit goes on over it.
TEST_F(FolderChangeFixture, AQuestionStaysTrueAcrossASecondChangeOfItsFile)
{
    struct Case {
        const char* name;
        std::string secondURL;
        std::optional<std::string> asked; // none: nothing left to ask
    };
    const std::vector<Case> cases {
        { "a second pull changes the URL again", "https://second.test/users",
            "URL: yours https://mine.test/users, the file\u2019s https://second.test/users" },
        { "a second pull takes the user's URL", "https://mine.test/users", std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("main") });
        open();
        edit("Users.yml", [](APIRequest& users) { users.url = "https://mine.test/users"; });
        writeFile(folder / "Users.yml", requestFile("Users", 1, "GET", "https://first.test/users"));
        ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
        EXPECT_NE(model->alert()->message.find("the file\u2019s https://first.test/users"), std::string::npos);

        writeFile(folder / "Users.yml", requestFile("Users", 1, "GET", test.secondURL, teamHeader));
        if (test.asked) {
            ASSERT_TRUE(waitForDisk([&] {
                return model->alert() && model->alert()->message.find(*test.asked) != std::string::npos;
            })) << (model->alert() ? model->alert()->message : "no question");
            EXPECT_EQ(model->alert()->message.find("first.test"), std::string::npos);
            model->answerAlert(true);
        } else {
            ASSERT_TRUE(waitForDisk([&] { return !model->alert(); }));
        }
        EXPECT_TRUE(pumpUntil([&] {
            return fileText(folder / "Users.yml")
                == requestFile("Users", 1, "GET", "https://mine.test/users", teamHeader);
        })) << fileText(folder / "Users.yml");
        EXPECT_TRUE(model->keptEdits().empty());
        model.reset();
    }
}

TEST_F(FolderChangeFixture, AQuestionThatNoLongerAppliesIsWithdrawn)
{
    struct Case {
        const char* name;
        std::string id;
        // What happens outside first, and then what brings the file back.
        std::function<void()> change;
        std::function<void()> restore;
    };
    const std::vector<Case> cases {
        { "a deleted folder checked out again", "admin/Audit.yml", [&] { fs::remove_all(folder / "admin"); },
            [&] { git(folder, { QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("admin") }); } },
        { "a changed file checked out again", "Orders.yml",
            [&] { writeFile(folder / "Orders.yml", requestFile("Orders", 2, "GET", "https://theirs.test")); },
            [&] { git(folder, { QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("Orders.yml") }); } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        open();
        edit(test.id, [](APIRequest& request) { request.url = "https://mine.test"; });
        test.change();
        ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));

        test.restore();
        ASSERT_TRUE(waitForDisk([&] { return !model->alert(); }));
        EXPECT_TRUE(model->keptEdits().empty());
        // The edit waits to be saved again, onto the file as it came back.
        EXPECT_EQ(shown(test.id)->url, "https://mine.test");
        harness.timers->advance(AppModel::saveDelay);
        EXPECT_NE(fileText(folder / test.id).find("url: https://mine.test"), std::string::npos);
        const std::string changed = git(folder, { QStringLiteral("diff"), QStringLiteral("--stat=200") });
        EXPECT_NE(changed.find("1 file changed, 1 insertion(+), 1 deletion(-)"), std::string::npos) << changed;
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("main") });
        model.reset();
    }
}

TEST_F(FolderChangeFixture, AFolderTheAppMakesIsWatchedLikeTheOthers)
{
    open();
    // The first environment makes environments/; the app looks at its own change and finds it
    // its own.
    const std::optional<APIEnvironment> made = model->newEnvironment(*workspace);
    ASSERT_TRUE(made);
    ASSERT_TRUE(pumpUntil([&] { return model->lookingAtFolders(); }));
    ASSERT_TRUE(waitForDisk([&] { return !model->lookingAtFolders(); }));

    // A teammate's variable arrives in it later, with no window activated.
    writeFile(folder / "environments" / made->id,
        "name: " + made->name + "\nvariables:\n  - name: baseUrl\n    value: https://staging.test\n");
    EXPECT_TRUE(waitForDisk([&] {
        const auto& environments = workspace->collection().environments;
        return environments.size() == 1 && !environments[0].variables.empty()
            && environments[0].variables[0].value == "https://staging.test";
    }));
}

TEST(CollectionFolderGone, ItsReturnIsNoticedWithoutTheWindowAndItsAbsenceSaidPlainly)
{
    struct Case {
        const char* name;
        QStringList remove;
        QStringList restore;
    };
    const std::vector<Case> cases {
        { "a checkout from before it existed, then back", { QStringLiteral("checkout"), QStringLiteral("-q"),
                                                             QStringLiteral("before") },
            { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") } },
        { "deleted, then checked out again", {}, { QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("api") } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AppHarness harness;
        // The team's repository holds the collection in its folder "api".
        const fs::path team = harness.home / "team";
        fs::create_directories(team);
        git(team, { QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main") });
        writeFile(team / "README", "The team's API.\n");
        commitAll(team, "before");
        git(team, { QStringLiteral("branch"), QStringLiteral("before") });
        makeTeamRepository(team / "api", "https://api.test");
        fs::remove_all(team / "api" / ".git");
        commitAll(team, "the collection");
        const std::unique_ptr<AppModel> model = harness.start();
        Workspace* workspace = model->openCollection(team / "api", true);
        ASSERT_NE(workspace, nullptr);
        const auto waitForDisk = [&](const std::function<bool()>& condition) {
            return pumpUntil([&] {
                harness.timers->advance(AppModel::watchDelay);
                return condition();
            });
        };

        if (test.remove.isEmpty())
            fs::remove_all(team / "api");
        else
            git(team, test.remove);
        ASSERT_FALSE(fs::exists(team / "api"));
        ASSERT_TRUE(waitForDisk([&] { return workspace->rootProblem().has_value(); }));
        EXPECT_EQ(*workspace->rootProblem(), "The folder \u201Capi\u201D was moved or deleted.");
        EXPECT_EQ(model->notice(), "The folder \u201Capi\u201D was moved or deleted.");
        EXPECT_EQ(workspace->collection().name, "Team API");

        git(team, test.restore);
        ASSERT_TRUE(fs::exists(team / "api" / "Users.yml"));
        ASSERT_TRUE(waitForDisk([&] { return !workspace->rootProblem() && workspace->collection().request("Users.yml"); }));
        EXPECT_TRUE(workspace->collection().problems.empty());
        // Watched again, inside as well.
        writeFile(team / "api" / "Ping.yml", requestFile("Ping", 4, "GET", "https://api.test/ping"));
        EXPECT_TRUE(waitForDisk([&] { return workspace->collection().request("Ping.yml") != nullptr; }));
    }
}

TEST_F(FolderChangeFixture, ARenamedOrMovedFileTakesTheEditAndTheSelectionWithIt)
{
    struct Case {
        const char* name;
        std::string from;
        std::string to;
        QStringList move;
    };
    const std::vector<Case> cases {
        { "git mv of the file", "Users.yml", "People.yml",
            { QStringLiteral("mv"), QStringLiteral("Users.yml"), QStringLiteral("People.yml") } },
        { "git mv of its folder", "admin/Audit.yml", "audit/Audit.yml",
            { QStringLiteral("mv"), QStringLiteral("admin"), QStringLiteral("audit") } },
        { "a rename of its case alone", "Users.yml", "users.yml",
            { QStringLiteral("mv"), QStringLiteral("Users.yml"), QStringLiteral("users.yml") } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("main") });
        git(folder, { QStringLiteral("clean"), QStringLiteral("-q"), QStringLiteral("-fd") });
        open();
        model->setSelection(Selection { workspace->id(), "request:" + test.from });
        edit(test.from, [](APIRequest& request) { request.url = "https://mine.test"; });

        git(folder, test.move);
        ASSERT_TRUE(waitForDisk([&] { return shown(test.to) != nullptr; }));
        EXPECT_EQ(shown(test.from), nullptr);
        EXPECT_EQ(shown(test.to)->url, "https://mine.test");
        EXPECT_FALSE(model->alert());
        EXPECT_TRUE(model->keptEdits().empty());
        ASSERT_TRUE(model->selection());
        EXPECT_EQ(model->selection()->item, "request:" + test.to);

        // Saved where the file is now; nothing made again where it was.
        harness.timers->advance(AppModel::saveDelay);
        EXPECT_NE(fileText(folder / test.to).find("url: https://mine.test"), std::string::npos);
        EXPECT_FALSE(fs::exists(folder / test.from));
        EXPECT_EQ(workspace->collection().allRequests().size(), 3u);
        model.reset();
    }
}

// One commit renames the request's file and changes it (Git calls it a rename): the edit waiting
// in the app goes with it and is merged by field onto what the commit brought; where both changed
// the URL the question names the new file and both values. Nothing is made again under the old
// name, also when the move came while the app was closed with the edit kept aside.
TEST_F(FolderChangeFixture, AFileMovedAndChangedInOneCommitTakesTheEditWithIt)
{
    struct Case {
        const char* name;
        std::string theirURL; // what the commit does to the URL besides the header it adds
        bool whileClosed;
        bool asked;
    };
    const std::vector<Case> cases {
        { "the user typed into the URL, the commit added a header", "https://api.test/users", false, false },
        { "both changed the URL", "https://api.test/v2/users", false, true },
        { "moved while the app was closed, the edit kept aside", "https://api.test/v2/users", true, true },
    };
    const std::string acceptHeader = "  headers:\n    - name: Accept\n      value: application/json\n";
    const std::string teamRow = "    - name: X-Team\n      value: platform\n";
    const std::string docs = "\ndocs: Lists the members of the team, a page at a time.\n";
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("main") });
        git(folder, { QStringLiteral("clean"), QStringLiteral("-q"), QStringLiteral("-fd") });
        fs::remove_all(harness.home / "data");
        // Users lives in People.yml; the branch moves it to Members.yml and adds a header.
        const QString start = QStringLiteral("people-%1").arg(round);
        const QString moved = QStringLiteral("moved-%1").arg(round++);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), start });
        git(folder, { QStringLiteral("mv"), QStringLiteral("Users.yml"), QStringLiteral("People.yml") });
        writeFile(folder / "People.yml", requestFile("Users", 1, "GET", "https://api.test/users", acceptHeader) + docs);
        commitAll(folder, "Users in People.yml");
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), moved });
        git(folder, { QStringLiteral("mv"), QStringLiteral("People.yml"), QStringLiteral("Members.yml") });
        writeFile(folder / "Members.yml", requestFile("Users", 1, "GET", test.theirURL, acceptHeader + teamRow) + docs);
        commitAll(folder, "People.yml is Members.yml now, with the team's header");
        ASSERT_NE(git(folder, { QStringLiteral("show"), QStringLiteral("-M"), QStringLiteral("--summary") })
                      .find("rename People.yml => Members.yml"),
            std::string::npos);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), start });

        open();
        model->setSelection(Selection { workspace->id(), "request:People.yml" });
        edit("People.yml", [](APIRequest& users) { users.url = "https://mine.test/users"; });
        if (test.whileClosed) {
            // A teammate's script changes the URL: the edit goes aside, and the app quits with it.
            writeFile(folder / "People.yml",
                requestFile("Users", 1, "GET", "https://script.test/users", acceptHeader) + docs);
            ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
            model->prepareToQuit();
            model.reset();
            git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), moved });
            open();
        } else {
            git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), moved });
            ASSERT_TRUE(waitForDisk([&] { return shown("Members.yml") != nullptr; }));
        }
        EXPECT_EQ(shown("People.yml"), nullptr);
        if (test.asked) {
            ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
            EXPECT_EQ(model->alert()->title, "\u201CMembers.yml\u201D changed outside Vellumbry");
            EXPECT_NE(
                model->alert()->message.find("URL: yours https://mine.test/users, the file\u2019s " + test.theirURL),
                std::string::npos)
                << model->alert()->message;
            EXPECT_EQ(shown("Members.yml")->url, test.theirURL);
            model->answerAlert(true);
        } else {
            // Shown where the file is now, the header the commit added with it.
            EXPECT_TRUE(waitForDisk([&] { return shown("Members.yml")->url == "https://mine.test/users"; }));
            EXPECT_EQ(shown("Members.yml")->headers.size(), 2u);
            EXPECT_FALSE(model->alert());
            ASSERT_TRUE(model->selection());
            EXPECT_EQ(model->selection()->item, "request:Members.yml");
            harness.timers->advance(AppModel::saveDelay);
        }

        // The typed URL and the team's header in the moved file, one request named Users.
        EXPECT_TRUE(pumpUntil([&] {
            return fileText(folder / "Members.yml")
                == requestFile("Users", 1, "GET", "https://mine.test/users", acceptHeader + teamRow) + docs;
        })) << fileText(folder / "Members.yml");
        EXPECT_FALSE(fs::exists(folder / "People.yml"));
        EXPECT_TRUE(model->keptEdits().empty());
        const auto requests = workspace->collection().allRequests();
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                      [](const APIRequest* request) { return request->name == "Users"; }),
            1);
        model.reset();
    }
}

TEST_F(FolderChangeFixture, SaveItAgainNeverMakesANameThatDiffersOnlyInCase)
{
    open();
    edit("Users.yml", [](APIRequest& users) { users.url = "https://mine.test"; });
    // Another program renames it in case and rewrites it: no move the app can follow (less than
    // half of it is left), and another request's name.
    const std::string theirs = requestFile("users", 7, "POST", "https://theirs.test/accounts", teamHeader);
    fs::remove(folder / "Users.yml");
    writeFile(folder / "users.yml", theirs);
    ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
    EXPECT_EQ(model->alert()->title, "\u201CUsers.yml\u201D was deleted outside Vellumbry");

    model->answerAlert(true);
    EXPECT_FALSE(fs::exists(folder / "Users.yml"));
    EXPECT_EQ(fileText(folder / "users.yml"), theirs);
    EXPECT_NE(fileText(folder / "Users 2.yml").find("url: https://mine.test"), std::string::npos);
    EXPECT_NE(shown("Users 2.yml"), nullptr);
}

TEST_F(FolderChangeFixture, ASendWhoseFileACheckoutRemovedLandsInTheHistory)
{
    std::atomic<bool> arrived { false };
    std::atomic<bool> released { false };
    vellumbry::testing::TestHTTPServer server { [&](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        arrived = true;
        while (!released) {
            if (exchange.waitForStop(std::chrono::milliseconds(10)))
                return;
        }
        exchange.respond(200, { { "Content-Type", "application/json" } }, "{\"audited\":true}");
    } };
    writeFile(folder / "admin" / "Audit.yml", requestFile("Audit", 1, "GET", server.url("/audit")));
    commitAll(folder, "audit on the local server");
    open();

    model->send("admin/Audit.yml", *workspace);
    ASSERT_TRUE(pumpUntil([&] { return arrived.load(); }));
    git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature") });
    ASSERT_TRUE(waitForDisk([&] { return shown("admin/Audit.yml") == nullptr; }));
    released = true;

    ASSERT_TRUE(pumpUntil([&] { return !model->history().entries.empty(); }));
    const HistoryEntry& entry = model->history().entries.front();
    EXPECT_EQ(entry.request.name, "Audit");
    EXPECT_EQ(entry.status, 200);
    EXPECT_EQ(entry.responseBody, "{\"audited\":true}");
    EXPECT_EQ(model->historySelection(), entry.id);
    EXPECT_EQ(model->notice(), "\u201CAudit\u201D went away while it was sent. Its response is in the history (Ctrl+2).");
}

// A teammate's rename of an environment's file, with or without a new name inside, keeps the
// environment in use and its keyring values, seen while the app runs or at its next start. Where
// nothing tells which file it became, the next send says the environment is gone instead of
// sending its {{names}}, once.
TEST_F(FolderChangeFixture, ATeammatesRenameOfAnEnvironmentKeepsItInUseWithItsSecrets)
{
    vellumbry::testing::RecordingServer server;
    struct Case {
        const char* name;
        std::string file; // the environment's file after the change; none: deleted
        std::string named; // its name inside after the change
        bool whileClosed;
        bool followed;
    };
    const Case cases[] {
        { "git mv and a new name inside", "Development.yml", "Development", false, true },
        { "git mv alone, seen at the next start", "Development.yml", "Dev", true, true },
        { "a new name inside alone", "Dev.yml", "Development", false, true },
        { "git mv and a new name inside, seen at the next start", "Development.yml", "Development", true, false },
        { "deleted", "", "", false, false },
    };
    const auto sentTargets = [&] {
        std::vector<std::string> targets;
        for (const auto& request : server.takeReceived())
            targets.push_back(request.target);
        return targets;
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        folder = harness.home / ("team-" + std::to_string(round++));
        makeTeamRepository(folder, server.url(""));
        writeFile(folder / "Users.yml", requestFile("Users", 1, "GET", server.url("/users") + "?api_key={{apiKey}}"));
        commitAll(folder, "Users sends the key");
        open();
        // "Dev" in use, its key typed in the sheet: the file has the name, the keyring the value.
        ASSERT_TRUE(
            model->saveEnvironment(APIEnvironment("Dev.yml", "Dev", std::nullopt,
                                       { Variable("region", "eu-1"), Variable("apiKey", "KEY-DEV-1", true, true) }),
                *workspace));
        model->selectEnvironment("Dev.yml", *workspace);
        commitAll(folder, "Dev");
        sendAndWait(*model, "Users.yml", *workspace);
        EXPECT_EQ(sentTargets(), std::vector<std::string> { "/users?api_key=KEY-DEV-1" });

        if (test.whileClosed)
            model.reset();
        const fs::path environments = folder / "environments";
        if (test.file.empty()) {
            git(folder, { QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("environments/Dev.yml") });
        } else {
            if (test.file != "Dev.yml")
                git(folder,
                    { QStringLiteral("mv"), QStringLiteral("environments/Dev.yml"),
                        QString::fromStdString("environments/" + test.file) });
            const std::string text = fileText(environments / test.file);
            ASSERT_NE(text.find("name: Dev\n"), std::string::npos) << text;
            writeFile(environments / test.file, text::replacingAll(text, "name: Dev\n", "name: " + test.named + "\n"));
        }
        commitAll(folder, "the teammate's change");
        const auto arrived = [&] {
            const auto& now = workspace->collection().environments;
            return test.file.empty() ? now.empty()
                                     : now.size() == 1 && now[0].id == test.file && now[0].name == test.named;
        };
        if (test.whileClosed)
            open();
        ASSERT_TRUE(waitForDisk(arrived));

        if (test.followed) {
            EXPECT_EQ(workspace->environmentID(), test.file);
            EXPECT_EQ(
                harness.secrets->get("apiKey", workspace->secretID() + "/environments/" + test.named), "KEY-DEV-1");
            sendAndWait(*model, "Users.yml", *workspace);
            EXPECT_EQ(sentTargets(), std::vector<std::string> { "/users?api_key=KEY-DEV-1" });
            EXPECT_FALSE(model->alert());
        } else {
            // Nothing goes out: the send says why.
            model->send("Users.yml", *workspace);
            ASSERT_TRUE(model->alert());
            EXPECT_EQ(model->alert()->title, "The environment \u201CDev\u201D is gone");
            EXPECT_FALSE(
                model->hasRunState("Users.yml", *workspace) && model->runState("Users.yml", *workspace).running);
            EXPECT_TRUE(sentTargets().empty());
            model->answerAlert(false);
            // Once: the next send goes with no environment, as the menu now shows.
            EXPECT_FALSE(workspace->environmentID());
            sendAndWait(*model, "Users.yml", *workspace);
            EXPECT_EQ(sentTargets().size(), 1u);
            EXPECT_FALSE(model->alert());
        }
        model->closeWorkspace(*workspace);
        model.reset();
    }
}

// While the root file holds Git's conflict markers, a send goes with the headers and auth the
// collection had when the file last read. Opened while it did not read, the collection's settings
// were never read: a send says so and sends nothing, until the file is mended.
TEST_F(FolderChangeFixture, ASendWhileTheRootFileDoesNotReadNeverGoesWithoutTheCollectionsSettings)
{
    vellumbry::testing::RecordingServer server;
    APICollection team("Team API");
    team.defaults.headers = { KeyValue("X-Client", "team") };
    team.defaults.auth = Auth::bearer("{{teamToken}}");
    CollectionFiles::saveCollectionFile(team, folder);
    const std::string root = fileText(folder / "opencollection.yml");
    ASSERT_NE(root.find("name: Team API\n"), std::string::npos) << root;
    writeFile(folder / "Users.yml", requestFile("Users", 1, "GET", server.url("/users"), "  auth: inherit\n"));
    commitAll(folder, "the team's header and token");
    git(folder,
        { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other"),
            QStringLiteral("main") });
    writeFile(folder / "opencollection.yml", text::replacingAll(root, "name: Team API\n", "name: Other API\n"));
    commitAll(folder, "other");
    git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    writeFile(folder / "opencollection.yml", text::replacingAll(root, "name: Team API\n", "name: Main API\n"));
    commitAll(folder, "main again");
    open();
    harness.secrets->set("TEAM-TOKEN-1", "teamToken", workspace->secretID());
    const auto sent = [&] {
        std::vector<std::pair<std::string, std::string>> headers;
        for (const auto& request : server.takeReceived())
            headers.emplace_back(request.header("X-Client"), request.header("Authorization"));
        return headers;
    };
    const std::vector<std::pair<std::string, std::string>> withSettings { { "team", "Bearer TEAM-TOKEN-1" } };
    sendAndWait(*model, "Users.yml", *workspace);
    EXPECT_EQ(sent(), withSettings);

    git(folder, { QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("other") });
    ASSERT_TRUE(waitForDisk([&] { return workspace->rootProblem().has_value(); }));
    sendAndWait(*model, "Users.yml", *workspace);
    EXPECT_EQ(sent(), withSettings);
    EXPECT_FALSE(model->alert());

    // Started again with the conflict standing.
    model.reset();
    open();
    ASSERT_TRUE(workspace->rootProblem());
    const std::string unknown
        = "The collection\u2019s opencollection.yml doesn\u2019t read (opencollection.yml: unresolved merge conflict "
          "(<<<<<<< at line 4)), so the headers, auth and variables it gives every request are unknown. Mend the file; "
          "Vellumbry reads the folder again as soon as it changes.";
    model->send("Users.yml", *workspace);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t send \u201CUsers\u201D");
    EXPECT_EQ(model->alert()->message, unknown);
    EXPECT_FALSE(model->hasRunState("Users.yml", *workspace));
    EXPECT_TRUE(sent().empty());
    model->answerAlert(false);
    // The tool sheets, which send it many times, say the same where they say why nothing goes.
    std::optional<AppModel::PrepareResult> prepared;
    model->prepareRequest(*shown("Users.yml"), *workspace, "Quick Load Burst",
        [&](AppModel::PrepareResult result) { prepared = std::move(result); });
    ASSERT_TRUE(pumpUntil([&] { return prepared.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<std::string>(*prepared));
    EXPECT_EQ(std::get<std::string>(*prepared), unknown);

    // Mended, it sends with them again.
    writeFile(folder / "opencollection.yml", text::replacingAll(root, "name: Team API\n", "name: Merged API\n"));
    ASSERT_TRUE(waitForDisk([&] { return !workspace->rootProblem(); }));
    sendAndWait(*model, "Users.yml", *workspace);
    EXPECT_EQ(sent(), withSettings);
}

} // namespace vellumbry::app::testing
