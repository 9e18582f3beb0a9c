/*
 * Tests what happens when a sheet's edit meets a file that changed, moved or vanished on disk in
 * the meantime. The first two tests hand the model a base and an edited copy and compare the file
 * written with an exact expected text. The later ones use drafts the model holds by id, through
 * takeUp, edit and save calls, with folder rereads or an app restart in between. The tests share a
 * fixture that builds a real Git repository in the harness's home. The model is told of disk
 * changes by rereadFolder, so where a test calls it decides what the model knows when it saves.
 */
#include "AppFakes.h"

#include "support/GitRepository.h"

#include <gtest/gtest.h>

#include <set>

namespace vellumbry::app::testing {
namespace {

namespace fs = std::filesystem;

using vellumbry::testing::commitAll;
using vellumbry::testing::git;

// The tests address these variables by index, so their order matters: variables[0] is baseUrl and
// variables[1] is user. The name has to stay on the first line, since the rename test cuts the
// text at its first newline to put another name there.
const std::string staging = "name: Staging\nvariables:\n  - name: baseUrl\n    value: https://staging.test\n"
                            "  - name: user\n    value: ci\n";
// Carries one header and a docs line, so a test can change one part and check that the other
// survives. The pulled texts in the settings test are this text with the docs, or the docs and the
// header's value, replaced.
const std::string admin = "info:\n  name: Admin\n  type: folder\n\nrequest:\n  headers:\n    - name: X-Admin\n"
                          "      value: yes\n\ndocs: Admin requests.\n";

// A collection in a Git repository with an environment and a folder file, open in the app; what
// a teammate pushed arrives as a pull (a fast-forward merge) while a sheet has its copy open.
struct SheetEditFixture : ::testing::Test {
    // Declared before folder and model on purpose: folder's initializer reads harness.home, and
    // members are destroyed in reverse order, so the model goes before the harness it was started
    // from.
    AppHarness harness;
    fs::path folder = harness.home / "api";
    std::unique_ptr<AppModel> model;
    // A plain pointer obtained from the model. A test that resets the model has to assign it again
    // from openCollection before using it.
    Workspace* workspace = nullptr;

    void SetUp() override
    {
        // The files are written and committed before the app starts, so the model first sees a
        // complete collection and status() begins empty. Later checks rely on that: any output
        // from status() then means that something wrote to the repository.
        makeTeamRepository(folder, "https://api.test");
        writeFile(folder / "environments" / "Staging.yml", staging);
        writeFile(folder / "admin" / "folder.yml", admin);
        commitAll(folder, "environments and settings");
        model = harness.start();
        workspace = model->openCollection(folder, true);
        ASSERT_NE(workspace, nullptr);
    }
    // The teammate's commit, pulled.
    void pull(const std::function<void()>& change)
    {
        // Creating the branch fails if a teammate branch exists already, so a test that pulls more
        // than once deletes it between cases. The change is committed on that branch while main
        // stays put, which is why the fast-forward below can succeed. The merge then puts the new
        // content, or the deletion, into the working tree.
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("teammate") });
        change();
        commitAll(folder, "the teammate's change");
        git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
        git(folder, { QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--ff-only"), QStringLiteral("teammate") });
    }
    // Returns a reference into the live collection, which a save or a reread can change. Copy it
    // when the earlier state is still needed, as the first test does for its base. With no
    // environment loaded, at(0) throws.
    const APIEnvironment& environment() const { return workspace->collection().environments.at(0); }
    // The porcelain format prints nothing for a clean tree, so comparing with an empty string
    // shows that no file differs from the last commit and no untracked file appeared.
    std::string status() const { return git(folder, { QStringLiteral("status"), QStringLiteral("--porcelain") }); }
};

} // namespace

TEST_F(SheetEditFixture, TheEnvironmentsSheetSavesOnlyTheUsersChangesOntoTheFileAsItIsNow)
{
    struct Case {
        const char* name;
        std::function<void(APIEnvironment&)> edit;
        std::string pulled; // none: the file is deleted
        std::optional<std::string> title; // the question, when one is asked
        // Text to look for within the question's message. It is none for the deleted file, where
        // only the title is checked.
        std::optional<std::string> conflictLine;
        std::string saved; // after keeping the user's version
    };
    // A change that touches nothing the user edits: the two original variables stay as they were
    // and a third follows. It should therefore merge without a question.
    const std::string withRegion = staging + "  - name: region\n    value: eu\n";
    // Mixes a clash with a harmless addition. The user variable becomes ci-team, against the
    // user's ci-mine, while region is new. Keeping the user's version must yield ci-mine and still
    // contain region, which shows that the choice applies to the variable in conflict and not to
    // the whole file.
    const std::string teamUser = "name: Staging\nvariables:\n  - name: baseUrl\n    value: https://staging.test\n"
                                 "  - name: user\n    value: ci-team\n  - name: region\n    value: eu\n";
    const std::vector<Case> cases {
        { "the user changes the base URL, the teammate adds a variable",
            [](APIEnvironment& edit) { edit.variables[0].value = "https://staging.test/v2"; }, withRegion,
            std::nullopt, std::nullopt,
            "name: Staging\nvariables:\n  - name: baseUrl\n    value: https://staging.test/v2\n"
            "  - name: user\n    value: ci\n  - name: region\n    value: eu\n" },
        { "both change the user", [](APIEnvironment& edit) { edit.variables[1].value = "ci-mine"; }, teamUser,
            "\u201Cenvironments/Staging.yml\u201D changed outside Vellumbry",
            "Variable \u201Cuser\u201D: yours ci-mine, the file\u2019s ci-team",
            "name: Staging\nvariables:\n  - name: baseUrl\n    value: https://staging.test\n"
            "  - name: user\n    value: ci-mine\n  - name: region\n    value: eu\n" },
        { "the teammate deletes the file", [](APIEnvironment& edit) { edit.variables[1].value = "ci-mine"; }, "",
            "\u201Cenvironments/Staging.yml\u201D was deleted outside Vellumbry", std::nullopt,
            "name: Staging\nvariables:\n  - name: baseUrl\n    value: https://staging.test\n"
            "  - name: user\n    value: ci-mine\n" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Disk first, then the model. The end of each pass resets the repository, but the model
        // still holds what it just saved: after the first case that is the /v2 URL and the region
        // variable. Without the reread, the next case would take that as its base.
        git(folder, { QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), QStringLiteral("HEAD") });
        model->rereadFolder(*workspace);
        const APIEnvironment base = environment();
        APIEnvironment edit = base;
        test.edit(edit);
        // Recorded before the pull, because the pull moves main one commit forward and HEAD would
        // no longer name the starting point.
        const std::string start = git(folder, { QStringLiteral("rev-parse"), QStringLiteral("HEAD") });
        // No reread follows, so base and edit still describe the file as it was before the pull,
        // while the disk already holds the teammate's version. That gap is what the question and
        // the save have to deal with.
        pull([&] {
            if (test.pulled.empty())
                fs::remove(folder / "environments" / "Staging.yml");
            else
                writeFile(folder / "environments" / "Staging.yml", test.pulled);
        });

        // Asking comes first and must not write anything: the tree is checked while the question
        // is open. The first case expects no question, because the URL and the added variable do
        // not overlap.
        const std::optional<AppAlert> question = model->environmentQuestion(base, edit, *workspace);
        EXPECT_EQ(question.has_value(), test.title.has_value());
        if (question) {
            EXPECT_EQ(question->title, *test.title);
            if (test.conflictLine) {
                EXPECT_NE(question->message.find(*test.conflictLine), std::string::npos) << question->message;
            }
            // Not saving leaves the file as the teammate left it, or deleted.
            EXPECT_EQ(status(), "");
        }
        // The last argument stands for the user's answer. It is true just for the cases that
        // expect a question, meaning that the user's version wins; in the first case it is false
        // and the save has to go through without it.
        const AppModel::EnvironmentSave save = model->saveEnvironment(base, edit, *workspace, test.title.has_value());
        // Has to be an ASSERT, since save.saved is dereferenced below.
        ASSERT_TRUE(save.saved);
        EXPECT_FALSE(save.question);
        EXPECT_EQ(fileText(folder / "environments" / "Staging.yml"), test.saved);
        // The collection in memory must match what was saved straight away, without a reread.
        EXPECT_EQ(environment(), *save.saved);
        // Goes back to the recorded commit rather than HEAD, which drops the pulled commit along
        // with the saved file. The hash is trimmed because Git ends its output with a newline. The
        // branch then needs -D: after the reset its commit is no longer part of main, and -d would
        // refuse to delete it.
        git(folder, { QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), QString::fromStdString(start).trimmed() });
        git(folder, { QStringLiteral("branch"), QStringLiteral("-q"), QStringLiteral("-D"), QStringLiteral("teammate") });
    }
}

TEST_F(SheetEditFixture, TheSettingsSheetsSaveOnlyTheUsersChangesAndAskAboutTheRest)
{
    // Taken once for the whole test, as every case starts from this same commit.
    const std::string start = git(folder, { QStringLiteral("rev-parse"), QStringLiteral("HEAD") });
    struct Case {
        const char* name;
        // None stands for the collection's own settings, which are stored in opencollection.yml.
        std::optional<std::string> folderID;
        std::function<void(SheetEdits::Settings&)> edit;
        std::function<void()> pulled;
        std::optional<std::string> title;
        // The answer to the alert: true keeps the user's version, false leaves the file as it was
        // pulled. It is set exactly where title is set, so the loop can dereference it after
        // checking title alone.
        std::optional<bool> keepMine;
        std::string file;
        std::string saved; // none: the file is gone
    };
    const std::vector<Case> cases {
        { "a folder: the user adds a header, the teammate rewrites the docs", "admin",
            [](SheetEdits::Settings& edit) { edit.defaults.headers.emplace_back("X-Mine", "1"); },
            [&] {
                // Only the docs differ from the starting text, and the user only adds a header, so
                // both changes end up in the file with no alert. The new value is written as "1"
                // in quotes because a bare 1 would be a number in YAML.
                writeFile(folder / "admin" / "folder.yml",
                    "info:\n  name: Admin\n  type: folder\n\nrequest:\n  headers:\n    - name: X-Admin\n"
                    "      value: yes\n\ndocs: Requests only admins may send.\n");
            },
            std::nullopt, std::nullopt, "admin/folder.yml",
            "info:\n  name: Admin\n  type: folder\n\nrequest:\n  headers:\n    - name: X-Admin\n      value: yes\n"
            "    - name: X-Mine\n      value: \"1\"\n\ndocs: Requests only admins may send.\n" },
        { "a folder: both rewrite the docs, the user's kept", "admin",
            [](SheetEdits::Settings& edit) { edit.docs = "Mine."; },
            [&] {
                // The teammate changes two things: the docs, which clash with the user's, and the
                // header's value from yes to no, which does not. Keeping the user's version must
                // give the docs "Mine." together with the value no.
                writeFile(folder / "admin" / "folder.yml",
                    "info:\n  name: Admin\n  type: folder\n\nrequest:\n  headers:\n    - name: X-Admin\n"
                    "      value: no\n\ndocs: Theirs.\n");
            },
            "\u201Cadmin/folder.yml\u201D changed outside Vellumbry", true, "admin/folder.yml",
            "info:\n  name: Admin\n  type: folder\n\nrequest:\n  headers:\n    - name: X-Admin\n      value: no\n"
            "\ndocs:\n  content: Mine.\n  type: text/markdown\n" },
        { "a folder: both rewrite the docs, the file's kept", "admin",
            [](SheetEdits::Settings& edit) { edit.docs = "Mine."; },
            [&] {
                // The same pull as in the case before, with the opposite answer. The expected text
                // is exactly what is written here, so declining leaves no trace of the user's
                // edit.
                writeFile(folder / "admin" / "folder.yml",
                    "info:\n  name: Admin\n  type: folder\n\nrequest:\n  headers:\n    - name: X-Admin\n"
                    "      value: no\n\ndocs: Theirs.\n");
            },
            "\u201Cadmin/folder.yml\u201D changed outside Vellumbry", false, "admin/folder.yml",
            "info:\n  name: Admin\n  type: folder\n\nrequest:\n  headers:\n    - name: X-Admin\n"
            "      value: no\n\ndocs: Theirs.\n" },
        { "a folder file deleted, left deleted", "admin",
            [](SheetEdits::Settings& edit) { edit.docs = "Mine."; },
            [&] { git(folder, { QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("admin/folder.yml") }); },
            "\u201Cadmin/folder.yml\u201D was deleted outside Vellumbry", false, "admin/folder.yml", "" },
        { "the collection: the user sets the auth, the teammate adds a header", std::nullopt,
            [](SheetEdits::Settings& edit) { edit.defaults.auth = Auth::bearer("{{token}}"); },
            [&] {
                // Adds a request section that the user's copy never had. The auth must join it
                // beside the teammate's header instead of replacing it. The token is quoted in the
                // result because a leading brace would start a mapping in YAML.
                writeFile(folder / "opencollection.yml",
                    "opencollection: 1.0.0\n\ninfo:\n  name: Team API\n\nrequest:\n  headers:\n"
                    "    - name: X-Team\n      value: platform\n");
            },
            std::nullopt, std::nullopt, "opencollection.yml",
            "opencollection: 1.0.0\n\ninfo:\n  name: Team API\n\nrequest:\n  headers:\n"
            "    - name: X-Team\n      value: platform\n  auth:\n    type: bearer\n    token: \"{{token}}\"\n" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        git(folder, { QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), QString::fromStdString(start).trimmed() });
        git(folder, { QStringLiteral("branch"), QStringLiteral("-q"), QStringLiteral("-D"), QStringLiteral("teammate") });
        model->rereadFolder(*workspace);
        // Read after the reread, so the base is the committed state and not the result of the
        // previous case.
        const SheetEdits::Settings base = model->settingsEdit(test.folderID, *workspace);
        SheetEdits::Settings edit = base;
        test.edit(edit);
        pull(test.pulled);

        // Unlike saveEnvironment, this returns no question to the test: a conflict shows up as the
        // model's alert, nothing is written while it is open, and answerAlert completes or
        // abandons the save.
        model->saveSettings(base, edit, test.folderID, *workspace);
        if (test.title) {
            ASSERT_TRUE(model->alert());
            EXPECT_EQ(model->alert()->title, *test.title);
            EXPECT_EQ(status(), "");
            model->answerAlert(*test.keepMine);
        }
        // Covers both paths: no alert where none was expected, and no further one after the
        // answer.
        EXPECT_FALSE(model->alert());
        if (test.saved.empty())
            EXPECT_FALSE(fs::exists(folder / test.file));
        else
            EXPECT_EQ(fileText(folder / test.file), test.saved);
    }
}

// A sheet's draft follows its file when another program moves it (`git mv`), and keeps every
// field when the file is deleted: "Save It Again" writes the folder's file whole, its order
// among its siblings included, and never a second folder or environment.
TEST_F(SheetEditFixture, ASheetsDraftFollowsItsMovedFileAndKeepsEverythingWhenTheFileGoes)
{
    // Adds an order and a variable that the edits below never touch, so their loss would show when
    // the file is written anew. The commit makes this version the one that each reset to HEAD
    // returns to.
    writeFile(folder / "admin" / "folder.yml",
        "info:\n  name: Admin\n  type: folder\n  seq: 3\n\nrequest:\n  headers:\n    - name: X-Admin\n"
        "      value: yes\n  variables:\n    - name: tenant\n      value: blue\n\ndocs: Admin requests.\n");
    commitAll(folder, "the folder's order and variables");
    model->rereadFolder(*workspace);
    // Looks the draft up by id on each call, so it shows the draft's present state after a reread.
    // std::get throws if the id belongs to an environment draft.
    const auto settingsOf = [&](const UUID& id) -> const AppModel::SettingsSheetEdit& {
        return std::get<AppModel::SettingsSheetEdit>(model->sheetDraft(id)->value);
    };
    // The edit call takes the defaults and the docs whole, so the present defaults are copied and
    // extended and the present docs passed back; leaving either out would count as the user
    // clearing it.
    const auto addMyHeader = [&](const UUID& id) {
        RequestDefaults defaults = settingsOf(id).edit.defaults;
        defaults.headers.emplace_back("X-Mine", "1");
        model->editSettingsDraft(id, defaults, settingsOf(id).edit.docs);
    };

    {
        SCOPED_TRACE("the folder moved");
        const UUID draft = model->takeUpSettings(*workspace, std::string("admin"));
        addMyHeader(draft);
        git(folder, { QStringLiteral("mv"), QStringLiteral("admin"), QStringLiteral("ops") });
        model->rereadFolder(*workspace);
        // The draft was taken up as admin. The reread alone must point it at ops, so that the save
        // below lands there, raises no alert and does not bring the admin folder back.
        EXPECT_EQ(settingsOf(draft).folderID, std::optional<std::string>("ops"));
        model->saveSettingsDraft(draft);
        EXPECT_FALSE(model->alert());
        EXPECT_FALSE(fs::exists(folder / "admin"));
        const std::string ops = fileText(folder / "ops" / "folder.yml");
        EXPECT_NE(ops.find("X-Mine"), std::string::npos) << ops;
        EXPECT_NE(ops.find("X-Admin"), std::string::npos) << ops;
        git(folder, { QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), QStringLiteral("HEAD") });
        // Clears whatever the reset left under ops, so that the next reread finds just the admin
        // folder. A path that is already gone is no error for remove_all.
        fs::remove_all(folder / "ops");
        model->rereadFolder(*workspace);
    }
    // The first pass changes only the file name and leaves "name: Staging" inside; the second also
    // replaces the first line with "name: Stage". The draft has to follow the file either way.
    for (const bool newNameInside : { false, true }) {
        SCOPED_TRACE(
            newNameInside ? "the environment file renamed with a new name inside" : "the environment file renamed");
        const std::optional<UUID> draft = model->takeUpEnvironment(*workspace, "Staging.yml");
        ASSERT_TRUE(draft);
        // A reference into the draft, not a copy, so that base.id can be read after the reread and
        // show the new file name. It must not be used once the draft is dropped. The edit is a
        // copy, changed and handed back through editEnvironmentDraft.
        const auto& environment = std::get<AppModel::EnvironmentSheetEdit>(model->sheetDraft(*draft)->value);
        APIEnvironment edit = environment.edit;
        edit.variables[1].value = "ci-mine";
        model->editEnvironmentDraft(*draft, edit, environment.secrets);
        git(folder, { QStringLiteral("mv"), QStringLiteral("environments/Staging.yml"), QStringLiteral("environments/Stage.yml") });
        if (newNameInside)
            writeFile(folder / "environments" / "Stage.yml", "name: Stage\n" + staging.substr(staging.find('\n') + 1));
        model->rereadFolder(*workspace);
        EXPECT_EQ(environment.base.id, "Stage.yml");
        EXPECT_EQ(model->commitEnvironmentDraft(*draft).outcome, AppModel::EnvironmentCommit::Outcome::saved);
        EXPECT_FALSE(model->alert());
        model->dropSheetDraft(*draft);
        EXPECT_FALSE(fs::exists(folder / "environments" / "Staging.yml"));
        const std::string stage = fileText(folder / "environments" / "Stage.yml");
        EXPECT_NE(stage.find("ci-mine"), std::string::npos) << stage;
        // The two sides are compared as booleans: the first pass must keep the old name and the
        // second the new one. In the second, the draft was taken up under the old name, and saving
        // the changed variable must not write that name back.
        EXPECT_EQ(stage.starts_with("name: Stage\n"), newNameInside) << stage;
        ASSERT_EQ(workspace->collection().environments.size(), 1u);
        git(folder, { QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), QStringLiteral("HEAD") });
        fs::remove(folder / "environments" / "Stage.yml");
        model->rereadFolder(*workspace);
    }
    {
        SCOPED_TRACE("the folder's file deleted");
        const UUID draft = model->takeUpSettings(*workspace, std::string("admin"));
        addMyHeader(draft);
        git(folder, { QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("admin/folder.yml") });
        model->rereadFolder(*workspace);
        // Nothing the user did not touch went with the file.
        EXPECT_EQ(settingsOf(draft).edit.defaults.variables.size(), 1u);
        // Two headers: X-Admin from the file and the X-Mine just added. Together with the one
        // variable and the docs, this shows that the reread did not empty the draft when its file
        // vanished.
        EXPECT_EQ(settingsOf(draft).edit.defaults.headers.size(), 2u);
        EXPECT_EQ(settingsOf(draft).edit.docs, "Admin requests.");
        // The save stops at the alert and the file stays absent until the answer. Answering true
        // writes it again, including "seq: 3", which the test never passes in an edit.
        model->saveSettingsDraft(draft);
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, "\u201Cadmin/folder.yml\u201D was deleted outside Vellumbry");
        EXPECT_FALSE(fs::exists(folder / "admin" / "folder.yml"));
        model->answerAlert(true);
        const std::string admin = fileText(folder / "admin" / "folder.yml");
        for (const char* kept : { "name: Admin", "seq: 3", "X-Admin", "X-Mine", "tenant", "Admin requests." })
            EXPECT_NE(admin.find(kept), std::string::npos) << kept << " in " << admin;
    }
}

// A sheet's draft the app quits on (a signal, logout, Ctrl+Q) is kept aside in the app's data, its
// typed secret in the keyring only, and asked about at the next start; "Keep My Version" saves it.
TEST_F(SheetEditFixture, ASheetsDraftTheAppQuitsOnIsAskedAboutAtTheNextStart)
{
    const std::optional<UUID> environmentDraft = model->takeUpEnvironment(*workspace, "Staging.yml");
    ASSERT_TRUE(environmentDraft);
    const auto& environment = std::get<AppModel::EnvironmentSheetEdit>(model->sheetDraft(*environmentDraft)->value);
    APIEnvironment edit = environment.edit;
    edit.variables[1].value = "ci-mine";
    // The variable itself has an empty value. The typed text is passed separately, in a map keyed
    // by the variable's id, so the edit can be stored without it.
    Variable secret("apiKey", "", true, true);
    edit.variables.push_back(secret);
    model->editEnvironmentDraft(*environmentDraft, edit, { { secret.id, "typed-s3cr3t" } });
    const UUID settingsDraft = model->takeUpSettings(*workspace, std::nullopt);
    model->editSettingsDraft(settingsDraft, RequestDefaults(), "Mine.");
    // Untouched, nothing is kept of it.
    const UUID untouched = model->takeUpSettings(*workspace, std::string("admin"));
    (void)untouched;

    // The edits are kept by prepareToQuit, before the model is destroyed, and the repository must
    // stay untouched. From the reset until openCollection below, workspace must not be used.
    model->prepareToQuit();
    model.reset();
    EXPECT_EQ(status(), "");
    const std::string kept = fileText(harness.home / "data" / "kept-edits.json");
    EXPECT_NE(kept.find("ci-mine"), std::string::npos) << kept;
    EXPECT_NE(kept.find("Mine."), std::string::npos) << kept;
    EXPECT_EQ(kept.find("typed-s3cr3t"), std::string::npos) << kept;
    // The untouched draft of the admin folder would show up by its path; it must not be stored.
    EXPECT_EQ(kept.find("admin/folder.yml"), std::string::npos) << kept;

    model = harness.start();
    workspace = model->openCollection(folder, true);
    ASSERT_NE(workspace, nullptr);
    ASSERT_EQ(model->keptSheetDrafts().size(), 2u);
    std::set<std::string> asked;
    // Answering one question brings up the next. The titles go into a set, so their order does not
    // matter, and a third distinct title would end the loop and fail the comparison. They name the
    // environment and the collection, not their files.
    while (model->alert() && asked.size() < 3) {
        asked.insert(model->alert()->title);
        model->answerAlert(true);
    }
    EXPECT_EQ(asked, (std::set<std::string> { "Your edit of \u201CStaging\u201D wasn\u2019t saved",
                         "Your edit of \u201CTeam API\u201D wasn\u2019t saved" }));
    EXPECT_FALSE(model->alert());
    EXPECT_NE(fileText(folder / "environments" / "Staging.yml").find("ci-mine"), std::string::npos);
    // Keeping the edit also has to put the secret where the app looks it up for this environment:
    // under the variable's name, in the scope that belongs to Staging.yml.
    EXPECT_EQ(harness.secrets->get("apiKey", model->environmentSecretScope(*workspace, "Staging.yml")), "typed-s3cr3t");
    EXPECT_NE(fileText(folder / "opencollection.yml").find("Mine."), std::string::npos);
    // Once saved, the edit must be gone from the kept file.
    EXPECT_EQ(fileText(harness.home / "data" / "kept-edits.json").find("ci-mine"), std::string::npos);
}

// With no keyring to keep a typed token, the kept settings edit holds it masked; the next start
// saves the rest of the edit and never the mask.
TEST_F(SheetEditFixture, AKeptSettingsEditWhoseSecretTheKeyringCouldNotKeepNeverSavesTheMask)
{
    // The model started in SetUp is dropped before the store is swapped, and the new one starts
    // with the unreachable store in place. The same store serves the later restart too, so the
    // token cannot come back from there.
    model.reset();
    harness.secrets = std::make_shared<UnreachableSecretStore>();
    model = harness.start();
    workspace = model->openCollection(folder, true);
    ASSERT_NE(workspace, nullptr);
    const UUID draft = model->takeUpSettings(*workspace, std::nullopt);
    RequestDefaults defaults;
    // Here the secret sits inside the auth settings, not in a separate map as for an environment,
    // so it has to be masked before the edit is written to disk.
    defaults.auth = Auth::bearer("typed-s3cr3t");
    model->editSettingsDraft(draft, defaults, "Mine.");
    model->prepareToQuit();
    model.reset();
    const std::string kept = fileText(harness.home / "data" / "kept-edits.json");
    EXPECT_EQ(kept.find("typed-s3cr3t"), std::string::npos) << kept;

    model = harness.start();
    workspace = model->openCollection(folder, true);
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(model->alert());
    model->answerAlert(true);
    const std::string saved = fileText(folder / "opencollection.yml");
    EXPECT_NE(saved.find("Mine."), std::string::npos) << saved;
    // The docs show that the rest of the edit was saved. Writing the mask would put a meaningless
    // token into a file the team shares.
    EXPECT_EQ(saved.find(SecretScrubber::mask), std::string::npos) << saved;
}

} // namespace vellumbry::app::testing
