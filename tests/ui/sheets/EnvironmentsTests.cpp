/*
 * Exercises the sheet that edits a collection's environments, together with the file and the
 * keyring items behind each one. The view holds a draft of the selected environment and the values
 * of its secrets; Done, or selecting another environment, commits both, secrets to the store and
 * the rest to the file. An environment's id is its file name, while its secrets are stored under
 * its name, so a rename has to move both. The fixture shares one secret store with the app, which
 * lets a test look into it directly or make it refuse writes in the middle of an edit.
 */
#include "SheetTestSupport.h"

#include "sheets/EnvironmentPalette.h"
#include "sheets/EnvironmentsView.h"

#include "widgets/EmptyStatePanel.h"
#include "widgets/RevealableSecureField.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <fstream>

namespace vellumbry::app::testing {
namespace {

// A keyring that reads and stores like the memory store until it is told to refuse writes.
class RefusingSecretStore final : public SecretStore {
public:
    std::optional<std::string> get(const std::string& name, const std::string& scope) const override
    {
        return inner.get(name, scope);
    }
    void set(const std::optional<std::string>& value, const std::string& name, const std::string& scope) override
    {
        // The check comes before the inner store is touched, so a refused write leaves the stored
        // values as they were. Reading goes on working meanwhile.
        if (refuse)
            throw SecretStoreError(SecretStoreError::Kind::locked, "The keyring is locked.");
        inner.set(value, name, scope);
    }
    std::vector<std::string> names(const std::string& scope) const override { return inner.names(scope); }

    MemorySecretStore inner;
    // Off at first, so a test can set up its secrets normally and switch it on just before the
    // commit it wants to fail.
    bool refuse = false;
};

class EnvironmentsSheet : public SheetTest {
protected:
    void SetUp() override
    {
        // The store is placed in the harness before the base SetUp runs. The fixture keeps its own
        // pointer to it, so tests see the same items the app does.
        harness.secrets = store;
        SheetTest::SetUp();
    }

    // An environment written as the app writes it, with its secret values stored.
    APIEnvironment addEnvironment(Workspace& workspace, const std::string& name, std::vector<Variable> variables,
        const AppModel::Values& secrets = {})
    {
        // The id is passed empty; the returned environment carries the one it was given, such as
        // "Staging.yml". Tests need that copy to find the file and the scope.
        auto added
            = model->addEnvironment(APIEnvironment("", name, std::nullopt, std::move(variables)), secrets, workspace);
        EXPECT_TRUE(added);
        return *added;
    }
    std::string scope(const Workspace& workspace, const APIEnvironment& environment) const
    {
        // Built from the name, not from the id: the secrets of "Local" lie under the collection's
        // id followed by "/environments/Local". After a rename the old and the new environment
        // therefore give different scopes.
        return workspace.secretID() + "/environments/" + environment.name;
    }
    std::filesystem::path file(const Workspace& workspace, const APIEnvironment& environment) const
    {
        // The id already includes the extension, so it is used as the file name unchanged.
        return workspace.root() / "environments" / environment.id;
    }
    QLineEdit* field(EnvironmentsView* view, const Variable& variable, const char* name)
    {
        // Only the variable's id is used to find the row, so a copy taken before the user typed
        // still leads to it. The name is the object name of the field, such as "variableName".
        QWidget* row = view->variableRow(variable.id);
        EXPECT_NE(row, nullptr);
        return row ? row->findChild<QLineEdit*>(QString::fromUtf8(name)) : nullptr;
    }
    RevealableSecureField* secretField(EnvironmentsView* view, const UUID& row)
    {
        // Finds the masked field of a row. A row that is not secret has a plain line edit under
        // the same object name, so the type decides which one is found.
        QWidget* line = view->variableRow(row);
        EXPECT_NE(line, nullptr);
        return line ? line->findChild<RevealableSecureField*>(QStringLiteral("variableValue")) : nullptr;
    }
    void type(QLineEdit* edit, const QString& text)
    {
        // QLineEdit::setText does not emit textEdited, which stands for typing by the user.
        // Without the second line the sheet would show the text but not take it for an edit.
        edit->setText(text);
        emit edit->textEdited(text);
    }

    std::shared_ptr<RefusingSecretStore> store = std::make_shared<RefusingSecretStore>();
};

TEST(EnvironmentDraftRules, secretLookingLiteralsBecomeSecretAndTheFirstValueOfANameWins)
{
    // Of the first four only apiToken has both a secret-looking name and a literal value. api_key
    // holds a reference to another variable, password is blank, and baseUrl does not look secret.
    APIEnvironment draft("a.yml", "A", std::nullopt,
        { Variable("apiToken", "t0k"), Variable("api_key", "{{other}}"), Variable("password", "  "),
            Variable("baseUrl", "https://a.test"), Variable("token", "", true, true), Variable("token", "", true, true),
            Variable("", "", true, true) });
    EnvironmentDraft::SecretValues values;
    EXPECT_EQ(EnvironmentDraft::makeSecretLookingSecret(draft, values), std::vector<std::string> { "apiToken" });
    EXPECT_TRUE(draft.variables[0].secret);
    // The literal has left the draft, which is what goes to the file, and now lives in the
    // separate map of secret values.
    EXPECT_EQ(draft.variables[0].value, "");
    EXPECT_FALSE(draft.variables[1].secret);
    EXPECT_FALSE(draft.variables[2].secret);
    // Two rows are called "token". The first is empty and does not count, so "second" is the value
    // to be stored; the row without a name is left out altogether.
    values[draft.variables[4].id] = "";
    values[draft.variables[5].id] = "second";
    values[draft.variables[6].id] = "nameless";
    const EnvironmentDraft::Stored wanted { { "apiToken", "t0k" }, { "token", "second" } };
    EXPECT_EQ(EnvironmentDraft::wanted(draft, values), wanted);

    // Making the row plain again moves the value back from the map to the draft and drops the map
    // entry, so it is held in one place at a time.
    EnvironmentDraft::setSecret(draft, values, draft.variables[0].id, false);
    EXPECT_EQ(draft.variables[0].value, "t0k");
    EXPECT_FALSE(values.contains(draft.variables[0].id));
    // A colour from the palette gives its position, and one that is not in it gives no index. An
    // environment without any colour gets index 0.
    EXPECT_EQ(EnvironmentDraft::paletteIndex(std::string("#3b82f6")), 2U);
    EXPECT_EQ(EnvironmentDraft::paletteIndex(std::string("#123456")), std::nullopt);
    EXPECT_EQ(EnvironmentDraft::paletteIndex(std::nullopt), 0U);
}

TEST_F(EnvironmentsSheet, startsEmptyAndAddsNumberedEnvironmentsEachWithABaseUrl)
{
    Workspace& workspace = openFolder("Shop");
    auto* view = showSheet<EnvironmentsView>(*model, workspace);
    EXPECT_EQ(view->emptyState()->title(), QStringLiteral("No Environments"));
    EXPECT_TRUE(view->useButton()->isHidden());

    // The first environment comes from the button of the empty state and the second from the
    // regular one. Both take the same default name, so the second gets the number 2.
    view->emptyState()->actionButton()->click();
    view->addButton()->click();
    ASSERT_EQ(workspace.collection().environments.size(), 2U);
    EXPECT_EQ(workspace.collection().environments[1].name, "New Environment 2");
    ASSERT_TRUE(view->draft());
    EXPECT_EQ(view->draft()->name, "New Environment 2");
    ASSERT_EQ(view->draft()->variables.size(), 1U);
    EXPECT_EQ(view->draft()->variables[0].name, "baseUrl");
    // A new environment is selected at once, so the draft and the list both stand on the second
    // entry.
    EXPECT_EQ(view->list()->currentRow(), 1);
    EXPECT_TRUE(std::filesystem::exists(workspace.root() / "environments" / "New Environment 2.yml"));
    EXPECT_EQ(view->useButton()->text(), QStringLiteral("Use This Environment"));

    view->useButton()->click();
    // The workspace remembers the choice by id, which is the file name with its extension.
    EXPECT_EQ(workspace.environmentID(), "New Environment 2.yml");
    EXPECT_EQ(view->useButton()->text(), QStringLiteral("In Use"));
    EXPECT_FALSE(view->useButton()->isEnabled());
    // Row 1 carries the mark and row 0 does not; an environment is in use only after the button
    // was clicked, not by being selected.
    EXPECT_NE(view->list()->itemWidget(view->list()->item(1))->findChild<QLabel*>(QStringLiteral("inUse")), nullptr);
    EXPECT_EQ(view->list()->itemWidget(view->list()->item(0))->findChild<QLabel*>(QStringLiteral("inUse")), nullptr);
}

TEST_F(EnvironmentsSheet, opensOnTheEnvironmentInUseElseTheFirst)
{
    Workspace& workspace = openFolder("Shop");
    addEnvironment(workspace, "Local", { Variable("baseUrl", "http://127.0.0.1") });
    const APIEnvironment staging = addEnvironment(workspace, "Staging", { Variable("baseUrl", "https://s.test") });
    auto* view = showSheet<EnvironmentsView>(*model, workspace);
    // Nothing is in use yet, so the sheet opens on the first entry. Staging is second on purpose:
    // the check further down can pass only if the one in use was looked up.
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("Local"));

    model->selectEnvironment(staging.id, workspace);
    view = showSheet<EnvironmentsView>(*model, workspace);
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("Staging"));
    EXPECT_EQ(view->useButton()->text(), QStringLiteral("In Use"));
}

TEST_F(EnvironmentsSheet, aSecretLookingLiteralMovesToTheKeyringAtTheNextCommit)
{
    Workspace& workspace = openFolder("Shop");
    const APIEnvironment local = addEnvironment(workspace, "Local", { Variable("baseUrl", "http://127.0.0.1") });
    auto* view = showSheet<EnvironmentsView>(*model, workspace);
    view->addVariable(false);
    // A copy, because typing changes the draft. The id in it goes on naming the same row.
    const Variable added = view->draft()->variables.back();
    type(field(view, added, "variableName"), QStringLiteral("apiToken"));
    type(field(view, added, "variableValue"), QStringLiteral("s3cret-value"));
    // Nothing is moved while the user types; the commit on Done finds the literal under a
    // secret-looking name and stores it in the keyring.
    view->doneButton()->click();

    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(store->get("apiToken", scope(workspace, local)), "s3cret-value");
    const std::string text = fileText(file(workspace, local));
    // The file must name the variable, so that teammates see it exists, but must not contain its
    // value.
    EXPECT_NE(text.find("apiToken"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret-value"), std::string::npos) << text;
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(*model->notice(), "Moved {{apiToken}} to your keyring. The file only has the name.");

    // The row now shows the secret field with the stored value.
    view = showSheet<EnvironmentsView>(*model, workspace);
    const Variable& row = view->draft()->variables.back();
    EXPECT_TRUE(row.secret);
    ASSERT_NE(secretField(view, row.id), nullptr);
    EXPECT_EQ(secretField(view, row.id)->text(), QStringLiteral("s3cret-value"));
}

TEST_F(EnvironmentsSheet, keyringNamesNoRowAccountsForGoAtTheNextCommit)
{
    Workspace& workspace = openFolder("Shop");
    const APIEnvironment local
        = addEnvironment(workspace, "Local", { Variable("token", "", true, true) }, { { "token", "abc" } });
    // Written straight to the store, this name has no row in the environment, as if the row had
    // been removed elsewhere.
    store->set("left behind", "oldName", scope(workspace, local));
    auto* view = showSheet<EnvironmentsView>(*model, workspace);
    view->doneButton()->click();
    // The commit cleans up the scope even though nothing was edited: the name without a row is
    // gone, and the one with a row keeps its value.
    EXPECT_EQ(store->names(scope(workspace, local)), std::vector<std::string> { "token" });
    EXPECT_EQ(store->get("token", scope(workspace, local)), "abc");

    // Emptying the secret deletes its item too.
    view = showSheet<EnvironmentsView>(*model, workspace);
    RevealableSecureField* secret = secretField(view, view->draft()->variables[0].id);
    ASSERT_NE(secret, nullptr);
    secret->setText(QString());
    emit secret->textEdited(QString());
    view->doneButton()->click();
    EXPECT_TRUE(store->names(scope(workspace, local)).empty());
}

TEST_F(EnvironmentsSheet, leavingAnUnchangedEnvironmentWritesNothing)
{
    Workspace& workspace = openFolder("Shop");
    const APIEnvironment local = addEnvironment(workspace, "Local", { Variable("baseUrl", "http://127.0.0.1") });
    addEnvironment(workspace, "Staging", {});
    // The file is deleted without telling the workspace. If leaving or closing wrote the unchanged
    // environment, the file would come back, so its absence shows that nothing was written.
    std::filesystem::remove(file(workspace, local));
    auto* view = showSheet<EnvironmentsView>(*model, workspace);
    // Selecting another environment commits the one being left, so this covers the first of the
    // two ways to leave; Done covers the second.
    view->select("Staging.yml");
    view->doneButton()->click();
    EXPECT_FALSE(std::filesystem::exists(file(workspace, local)));
}

// Closed without "Done" (Escape, its close button, the app quitting), the sheet leaves a typed
// edit aside, asked about; an untouched one leaves nothing.
TEST_F(EnvironmentsSheet, closedWithoutDoneATypedEditIsKeptAsideAndAskedAbout)
{
    Workspace& workspace = openFolder("Shop");
    const APIEnvironment local = addEnvironment(workspace, "Local", { Variable("baseUrl", "http://127.0.0.1") });
    const std::string before = fileText(file(workspace, local));
    showSheet<EnvironmentsView>(*model, workspace);
    // First the plain case: a sheet closed with nothing typed keeps no draft and raises no alert.
    closeSheet();
    EXPECT_TRUE(model->keptSheetDrafts().empty());
    EXPECT_FALSE(model->alert());

    auto* view = showSheet<EnvironmentsView>(*model, workspace);
    type(view->nameField(), QStringLiteral("Local Dev"));
    closeSheet();
    // Closing alone does not write. The file stays as it was until the alert is answered.
    EXPECT_EQ(fileText(file(workspace, local)), before);
    ASSERT_EQ(model->keptSheetDrafts().size(), 1U);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Your edit of \u201CLocal\u201D wasn\u2019t saved");
    // Answering true saves the kept edit, after which nothing is held aside any more.
    model->answerAlert(true);
    EXPECT_TRUE(model->keptSheetDrafts().empty());
    // The kept edit's new name takes the file along, as a save in the sheet does.
    EXPECT_FALSE(std::filesystem::exists(file(workspace, local)));
    EXPECT_NE(fileText(workspace.root() / "environments" / "Local Dev.yml").find("name: Local Dev"), std::string::npos);
}

// A renamed environment's file is named after it: the file moves, and its secrets and its use go
// with it. A name another environment has gets a number.
TEST_F(EnvironmentsSheet, renamingMovesTheFileAndKeepsTheSecretsAndTheUse)
{
    Workspace& workspace = openFolder("Shop");
    const APIEnvironment local
        = addEnvironment(workspace, "Local", { Variable("token", "", true, true) }, { { "token", "abc" } });
    const APIEnvironment staging = addEnvironment(workspace, "Staging", {});
    model->selectEnvironment(local.id, workspace);
    auto* view = showSheet<EnvironmentsView>(*model, workspace);
    type(view->nameField(), QStringLiteral("Laptop"));
    // The typed name is only in the draft so far. Selecting Staging commits it, and that is when
    // the file and the secrets move.
    view->select(staging.id);

    const APIEnvironment laptop = workspace.collection().environments[0];
    EXPECT_EQ(laptop.name, "Laptop");
    EXPECT_EQ(laptop.id, "Laptop.yml");
    EXPECT_FALSE(std::filesystem::exists(file(workspace, local)));
    EXPECT_NE(fileText(file(workspace, laptop)).find("Laptop"), std::string::npos);
    // The secret must be readable under the new scope and the old scope must be empty; left there,
    // it would be an item no environment leads to.
    EXPECT_EQ(store->get("token", scope(workspace, laptop)), "abc");
    EXPECT_TRUE(store->names(scope(workspace, local)).empty());
    // The id changed from "Local.yml" to "Laptop.yml", so the workspace's choice has to change
    // with it, or no environment would be in use.
    EXPECT_EQ(workspace.environmentID(), laptop.id);
    EXPECT_EQ(view->selected(), staging.id);

    // Back on it, the sheet shows it with its secret; named like Staging it gets a number.
    view->select(laptop.id);
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("Laptop"));
    ASSERT_NE(secretField(view, view->draft()->variables[0].id), nullptr);
    EXPECT_EQ(secretField(view, view->draft()->variables[0].id)->text(), QStringLiteral("abc"));
    type(view->nameField(), QStringLiteral("Staging"));
    view->doneButton()->click();
    // "Staging" is taken, so the name becomes "Staging 2", and the file, the scope of the secret
    // and the choice in use follow that final name, not the typed one.
    EXPECT_EQ(workspace.collection().environments[0].name, "Staging 2");
    EXPECT_EQ(workspace.collection().environments[0].id, "Staging 2.yml");
    EXPECT_EQ(store->get("token", scope(workspace, workspace.collection().environments[0])), "abc");
    EXPECT_EQ(workspace.environmentID(), "Staging 2.yml");
    EXPECT_TRUE(std::filesystem::exists(workspace.root() / "environments" / "Staging 2.yml"));
    EXPECT_TRUE(std::filesystem::exists(file(workspace, staging)));
}

TEST_F(EnvironmentsSheet, aKeyringThatRefusesKeepsTheTypedValueTheFileAndTheSheet)
{
    Workspace& workspace = openFolder("Shop");
    const APIEnvironment local = addEnvironment(workspace, "Local", { Variable("baseUrl", "http://127.0.0.1") });
    const std::string before = fileText(file(workspace, local));
    auto* view = showSheet<EnvironmentsView>(*model, workspace);
    view->addVariable(true);
    // The id is copied now, because it is needed after the commit to look up the value the sheet
    // still holds.
    const UUID row = view->draft()->variables.back().id;
    type(field(view, view->draft()->variables.back(), "variableName"), QStringLiteral("token"));
    RevealableSecureField* secret = secretField(view, row);
    ASSERT_NE(secret, nullptr);
    secret->setText(QStringLiteral("typed"));
    emit secret->textEdited(QStringLiteral("typed"));

    // Refusing starts only here, after the row was filled in, so it is the commit and not the
    // typing that fails.
    store->refuse = true;
    view->doneButton()->click();
    // The sheet stays open and the file is untouched, even though the new variable could have been
    // written without its value. File and keyring would otherwise disagree.
    EXPECT_EQ(dismissed, 0);
    EXPECT_FALSE(view->errorLine()->isHidden());
    EXPECT_TRUE(view->errorLine()->text().contains(QStringLiteral("The keyring is locked.")));
    EXPECT_EQ(fileText(file(workspace, local)), before);
    // The typed value is still held, so the second Done below succeeds without it being typed
    // again.
    EXPECT_EQ(view->secretValues().at(row), "typed");

    store->refuse = false;
    view->doneButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(store->get("token", scope(workspace, local)), "typed");
}

// Another program (a pull) changes the environment's file while the sheet is open: the rows
// show what it changed where the user typed nothing, and leaving asks in the sheet about the
// value both changed, or about the file gone; the answer decides what the file holds.
TEST_F(EnvironmentsSheet, theDraftFollowsTheFileAndLeavingAsksAboutWhatBothChanged)
{
    // Compared with the starting file, this one changes baseUrl and user and adds region. The user
    // changes user alone, so that is the one value both sides touched.
    const std::string theirs = "name: Staging\nvariables:\n  - name: baseUrl\n    value: https://v2.staging.test\n"
                               "  - name: user\n    value: ci-team\n  - name: region\n    value: eu\n";
    struct Case {
        const char* name;
        bool deleted;
        // The object name of the button that is clicked in the question.
        const char* answer;
        std::string file; // empty: no file
    };
    // Keeping one's own version is not a plain overwrite: the first case ends with the file's new
    // baseUrl and region and only the user's value "ci-mine". When the file was deleted there is
    // nothing to merge, so the draft is written as it stands, with the old baseUrl.
    const std::vector<Case> cases {
        { "changed, the user's version kept", false, "keepMine",
            "name: Staging\nvariables:\n  - name: baseUrl\n    value: https://v2.staging.test\n"
            "  - name: user\n    value: ci-mine\n  - name: region\n    value: eu\n" },
        { "changed, the file's version kept", false, "keepFile", theirs },
        { "deleted, saved again", true, "keepMine",
            "name: Staging\nvariables:\n  - name: baseUrl\n    value: https://staging.test\n"
            "  - name: user\n    value: ci-mine\n" },
        { "deleted, left deleted", true, "keepFile", "" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a folder of its own, so files and choices from one do not reach the next.
        Workspace& workspace = openFolder(std::string("Shop ") + test.name);
        const APIEnvironment staging = addEnvironment(
            workspace, "Staging", { Variable("baseUrl", "https://staging.test"), Variable("user", "ci") });
        auto* view = showSheet<EnvironmentsView>(*model, workspace);
        // The counter is not reset between cases, so each one compares with its value at the
        // start.
        const int dismissedBefore = dismissed;
        type(field(view, view->draft()->variables[1], "variableValue"), QStringLiteral("ci-mine"));
        if (test.deleted)
            std::filesystem::remove(file(workspace, staging));
        else
            writeFileAtomically(file(workspace, staging), theirs);
        // This makes the workspace notice the change, and the open sheet follows through it. The
        // edit was typed before, so there is something to keep.
        model->rereadFolder(workspace);

        if (test.deleted) {
            // The environment has left the collection, but the sheet stays open with the draft and
            // says what happened.
            EXPECT_TRUE(workspace.collection().environments.empty());
            EXPECT_FALSE(view->errorLine()->isHidden());
        } else {
            // The untouched base URL and the new row follow the file; the typed value stays.
            ASSERT_EQ(view->draft()->variables.size(), 3U);
            EXPECT_EQ(field(view, view->draft()->variables[0], "variableValue")->text(),
                QStringLiteral("https://v2.staging.test"));
            EXPECT_EQ(field(view, view->draft()->variables[1], "variableValue")->text(), QStringLiteral("ci-mine"));
            EXPECT_EQ(field(view, view->draft()->variables[2], "variableName")->text(), QStringLiteral("region"));
        }
        view->doneButton()->click();
        // Done does not write yet: the question appears inside the sheet, and the sheet is not
        // dismissed until it is answered.
        ASSERT_NE(view->mergeQuestion(), nullptr);
        EXPECT_EQ(dismissed, dismissedBefore);
        const QString text = view->mergeQuestion()->informativeText();
        if (test.deleted) {
            EXPECT_EQ(view->mergeQuestion()->text(),
                QStringLiteral("\u201Cenvironments/Staging.yml\u201D was deleted outside Vellumbry"));
        } else {
            // The question names the value both sides changed, with both versions. baseUrl is not
            // mentioned, because only the file changed it and there is nothing to decide.
            EXPECT_TRUE(text.contains(QStringLiteral("Variable \u201Cuser\u201D: yours ci-mine, the file\u2019s ci-team")))
                << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("baseUrl"))) << text.toStdString();
        }
        child<QAbstractButton>(view->mergeQuestion(), QString::fromUtf8(test.answer))->click();
        EXPECT_TRUE(waitFor([&] { return dismissed > dismissedBefore; })) << "the answer did not close the sheet";
        EXPECT_EQ(dismissed, dismissedBefore + 1);
        if (test.file.empty())
            EXPECT_FALSE(std::filesystem::exists(file(workspace, staging)));
        else
            EXPECT_EQ(fileText(file(workspace, staging)), test.file);
    }
}

TEST_F(EnvironmentsSheet, deletingAsksFirstThenTrashesTheFileAndItsSecrets)
{
    Workspace& workspace = openFolder("Shop");
    const APIEnvironment local
        = addEnvironment(workspace, "Local", { Variable("token", "", true, true) }, { { "token", "abc" } });
    addEnvironment(workspace, "Staging", {});
    model->selectEnvironment(local.id, workspace);
    auto* view = showSheet<EnvironmentsView>(*model, workspace);

    view->deleteButton()->click();
    ASSERT_NE(view->deleteQuestion(), nullptr);
    // Cancel is tried first, so that the deletion further down is known to come from the answer
    // and not from the button that asks.
    buttonTitled(view->deleteQuestion(), QStringLiteral("Cancel"))->click();
    settle();
    EXPECT_EQ(workspace.collection().environments.size(), 2U);

    view->deleteButton()->click();
    ASSERT_NE(view->deleteQuestion(), nullptr);
    buttonTitled(view->deleteQuestion(), QStringLiteral("Delete"))->click();
    settle();
    ASSERT_EQ(workspace.collection().environments.size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(file(workspace, local)));
    // The secrets go with the file, since no environment would lead to them afterwards.
    EXPECT_TRUE(store->names(scope(workspace, local)).empty());
    // The deleted environment was the one in use. The choice is cleared instead of passing to
    // Staging, although the sheet now shows that one.
    EXPECT_EQ(workspace.environmentID(), std::nullopt);
    EXPECT_EQ(view->selected(), "Staging.yml");
}

TEST_F(EnvironmentsSheet, aFailedMoveToTheTrashKeepsTheFileAndItsSecrets)
{
    Workspace& workspace = openFolder("Shop");
    const APIEnvironment local
        = addEnvironment(workspace, "Local", { Variable("token", "", true, true) }, { { "token", "abc" } });
    // A file where the Trash folder should be: nothing can be moved into it.
    std::filesystem::create_directories(harness.trashFolder().parent_path());
    {
        // The parent folder exists and the stream closes at once, so an ordinary file now stands
        // where a folder is needed.
        std::ofstream(harness.trashFolder()) << "in the way";
    }
    auto* view = showSheet<EnvironmentsView>(*model, workspace);
    view->deleteButton()->click();
    ASSERT_NE(view->deleteQuestion(), nullptr);
    buttonTitled(view->deleteQuestion(), QStringLiteral("Delete"))->click();
    settle();

    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t delete the environment");
    // A failed move must leave everything together: file, secret, list entry and selection. If the
    // secrets were deleted before the move was known to work, the file would remain without its
    // value.
    EXPECT_TRUE(std::filesystem::exists(file(workspace, local)));
    EXPECT_EQ(store->get("token", scope(workspace, local)), "abc");
    EXPECT_EQ(workspace.collection().environments.size(), 1U);
    EXPECT_EQ(view->selected(), local.id);
}

TEST_F(EnvironmentsSheet, turningASecretPlainBringsItsValueBackIntoTheRow)
{
    Workspace& workspace = openFolder("Shop");
    addEnvironment(workspace, "Local", { Variable("token", "", true, true) }, { { "token", "abc" } });
    auto* view = showSheet<EnvironmentsView>(*model, workspace);
    const Variable row = view->draft()->variables[0];
    // The stored value has to return to the row, or turning a secret plain would lose it.
    view->setSecret(row.id, false);
    EXPECT_EQ(field(view, row, "variableValue")->text(), QStringLiteral("abc"));
    EXPECT_FALSE(view->draft()->variables[0].secret);
    view->doneButton()->click();
    // Its name looks secret: the commit makes it secret again.
    EXPECT_EQ(workspace.collection().environments[0].variables[0].value, "");
    EXPECT_TRUE(workspace.collection().environments[0].variables[0].secret);
}

TEST_F(EnvironmentsSheet, aReadOnlyCollectionCanBeBrowsedButNotEdited)
{
    const std::filesystem::path folder = harness.home / "Bru";
    std::filesystem::create_directories(folder / "environments");
    {
        std::ofstream(folder / "bruno.json") << R"({"version":"1","name":"Bru","type":"collection"})";
    }
    {
        // One environment is written in the collection's own format, so there is something to
        // browse and to choose.
        std::ofstream(folder / "environments" / "Local.bru") << "vars {\n  baseUrl: http://127.0.0.1\n}\n";
    }
    Workspace* workspace = model->openCollection(folder, false);
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(workspace->isReadOnly());
    auto* view = showSheet<EnvironmentsView>(*model, *workspace);
    EXPECT_FALSE(view->addButton()->isEnabled());
    EXPECT_FALSE(view->nameField()->isEnabled());
    // Adding and renaming are disabled, but choosing an environment is not an edit of the
    // collection and stays possible.
    EXPECT_TRUE(view->useButton()->isEnabled());
    view->useButton()->click();
    EXPECT_TRUE(workspace->environmentID().has_value());
}

} // namespace
} // namespace vellumbry::app::testing
