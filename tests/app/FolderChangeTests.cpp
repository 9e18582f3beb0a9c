#include "AppFakes.h"

#include "support/GitRepository.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vellumbry::app::testing {
namespace {

namespace fs = std::filesystem;

using vellumbry::testing::commitAll;
using vellumbry::testing::git;

void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    writeFileAtomically(file, text);
}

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
        write(folder / "Users.yml", requestFile("Users", 1, "POST", "https://api.test/v2/users", teamHeader));
        fs::remove(folder / "Orders.yml");
        fs::remove_all(folder / "admin");
        write(folder / "Invoices.yml", requestFile("Invoices", 3, "GET", "https://api.test/invoices"));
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
    write(folder / "Users.yml", text);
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
    };
    const std::vector<Case> cases {
        { "changed, the file's version kept", "Users.yml", false, false,
            "\u201CUsers.yml\u201D changed outside Vellumbry" },
        { "changed, my version kept", "Users.yml", false, true, "\u201CUsers.yml\u201D changed outside Vellumbry" },
        { "deleted, left deleted", "admin/Audit.yml", true, false,
            "\u201Cadmin/Audit.yml\u201D was deleted outside Vellumbry" },
        { "deleted, saved again", "admin/Audit.yml", true, true,
            "\u201Cadmin/Audit.yml\u201D was deleted outside Vellumbry" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("main") });
        open();
        edit(test.id, [](APIRequest& request) { request.url = "https://mine.test"; });
        if (test.deleteIt)
            fs::remove_all(folder / "admin");
        else
            write(folder / test.id, requestFile("Users", 1, "GET", "https://theirs.test", teamHeader));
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
            EXPECT_NE(fileText(folder / test.id).find("https://mine.test"), std::string::npos);
            EXPECT_EQ(shown(test.id)->url, "https://mine.test");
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
    write(harness.home / "outside.yml", requestFile("Private", 1, "GET", "https://private.test"));
    write(harness.home / "outside-env.yml", "name: Private\nvariables:\n  - name: token\n    value: mine\n");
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
    write(folder / "Users.yml", requestFile("Users", 1, "POST", "https://api.test/v2/users", teamHeader));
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
    write(folder / "Windows.yml", mark + requestFile("Windows", 4, "GET", "https://api.test/windows"));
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
    write(folder / "Invoices.yml", requestFile("Invoices", 3, "GET", "https://api.test/invoices"));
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
    write(folder / "Orders.yml", requestFile("Orders", 2, "GET", "https://other.test/orders"));
    write(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Other API\n");
    commitAll(folder, "other");
    git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    write(folder / "Orders.yml", requestFile("Orders", 2, "GET", "https://main.test/orders"));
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
    write(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Other API\n");
    commitAll(folder, "other");
    git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    write(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Main API\n");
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
    EXPECT_TRUE(workspace->collection().items.empty());
    EXPECT_TRUE(workspace->isReadOnly());
    model->openFolder(harness.home / "second");
    EXPECT_NE(fileText(harness.settingsFile()).find(Library::canonical(folder).string()), std::string::npos);

    // Mended, it opens as it was.
    write(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Merged API\n");
    ASSERT_TRUE(waitForDisk([&] { return workspace->collection().name == "Merged API"; }));
    EXPECT_FALSE(workspace->isReadOnly());
    EXPECT_TRUE(workspace->collection().problems.empty());
    EXPECT_NE(shown("Users.yml"), nullptr);
}

} // namespace vellumbry::app::testing
