/*
 * Drives the settings sheet of a collection or a folder the way a user does and checks what ends
 * up in the model, in the files and in the secret store. Edits go into the view's draft, mostly by
 * emitting the editors' own signals, and reach the workspace and its file when Save is clicked;
 * Cancel drops them. Secrets take another path: they are written to the store as they are added or
 * typed, so Cancel does not undo them. Fixtures with a store of their own put it into the harness
 * before the base SetUp runs.
 */
#include "SheetTestSupport.h"

#include "sheets/DefaultsView.h"
#include "sheets/SecretsList.h"

#include "widgets/AuthEditor.h"
#include "widgets/CodeEditor.h"
#include "widgets/CodeTextEdit.h"
#include "widgets/RevealableSecureField.h"
#include "widgets/RowsTable.h"
#include "widgets/ScriptsEditor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <fstream>
#include <map>

namespace vellumbry::app::testing {
namespace {

// Every file under a folder with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders themselves are left out, so only files that were added, removed or changed make
        // two snapshots differ. Paths are relative to the folder, which keeps the keys short.
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = fileText(entry.path());
    }
    return files;
}

// Titles come in tab order, so a comparison checks the order of the sections as well as their
// presence.
QStringList segments(DefaultsView* view)
{
    QStringList titles;
    for (int index = 0; index < view->sectionControl()->count(); ++index)
        titles << view->sectionControl()->tabText(index);
    return titles;
}

// Reads the choices in the order the picker offers them; the tests rely on that order when they
// pick a mode by its index.
QStringList modeTitles(AuthEditor* editor)
{
    QStringList titles;
    for (int index = 0; index < editor->modePicker()->count(); ++index)
        titles << editor->modePicker()->itemText(index);
    return titles;
}

class DefaultsSheet : public SheetTest { };

TEST_F(DefaultsSheet, theCollectionAndAFolderShowTheirOwnSectionsNotesAndFooter)
{
    Workspace& workspace = openFolder("Shop", { { "api/users.yml", "https://a.test" } });
    // std::nullopt opens the settings of the collection itself; a path such as "api" opens those
    // of that folder.
    auto* view = showSheet<DefaultsView>(*model, workspace, std::nullopt);
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Collection Settings"));
    EXPECT_EQ(view->nameLabel()->text(), QStringLiteral("Shop"));
    EXPECT_EQ(segments(view), (QStringList { "Headers", "Auth", "Variables", "Secrets", "Scripts", "Docs" }));
    EXPECT_EQ(view->footerLine()->text(), QStringLiteral("Saved in opencollection.yml"));
    EXPECT_EQ(modeTitles(view->authEditor()),
        (QStringList { "No Auth", "Bearer Token", "Basic Auth", "API Key", "Digest Auth" }));
    view->showSection(DefaultsView::variables);
    EXPECT_TRUE(buttonTitled(view->content()->currentWidget(), QStringLiteral("Add Variable")));
    EXPECT_NE(view->content()->currentWidget()->findChild<QLabel*>(), nullptr);

    // The folder's sheet differs from the collection's in three ways checked here: no Secrets
    // section, its own folder.yml as the target, and "Inherit" as the first auth choice.
    view = showSheet<DefaultsView>(*model, workspace, std::string("api"));
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Folder Settings"));
    EXPECT_EQ(view->nameLabel()->text(), QStringLiteral("api"));
    EXPECT_EQ(segments(view), (QStringList { "Headers", "Auth", "Variables", "Scripts", "Docs" }));
    EXPECT_EQ(view->footerLine()->text(), QStringLiteral("Saved in api/folder.yml"));
    EXPECT_EQ(modeTitles(view->authEditor()).front(), QStringLiteral("Inherit"));
    // A folder without defaults of its own starts empty.
    EXPECT_TRUE(view->draft().isEmpty());
    // The note is looked for among the texts of all labels in the view, so the test does not
    // depend on where it is placed.
    QStringList notes;
    for (auto* label : view->findChildren<QLabel*>())
        notes << label->text();
    EXPECT_TRUE(notes.contains(QStringLiteral(
        "Values for {{variables}} in this folder\u2019s requests. They win over the environment\u2019s and the "
        "collection\u2019s.")));
}

TEST_F(DefaultsSheet, cancelLeavesEveryFileAsItWasAndSaveWritesAllSectionsTogether)
{
    Workspace& workspace = openFolder("Shop", { { "api/users.yml", "https://a.test" } });
    // Both the files and the collection in memory are copied before the sheet opens, since Cancel
    // must leave either one unchanged.
    const auto before = snapshot(workspace.root());
    const APICollection collection = workspace.collection();
    auto* view = showSheet<DefaultsView>(*model, workspace, std::nullopt);
    // Emitting the signal takes the place of the user's click in the table. Three sections are
    // edited so that Cancel has to drop more than the one in view.
    emit view->headersTable()->edited(AddRow {});
    emit view->variablesTable()->edited(AddRow {});
    emit view->docsEditor()->textEdited(QStringLiteral("# Shop"));
    view->cancelButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(snapshot(workspace.root()), before);
    EXPECT_EQ(workspace.collection(), collection);
    // Given up on purpose: nothing is kept aside or asked about once the sheet is gone.
    closeSheet();
    EXPECT_TRUE(model->keptSheetDrafts().empty());
    EXPECT_FALSE(model->alert());

    // A sheet opened after Cancel starts from the saved state: no header left over from the first
    // draft, and the first section in front.
    view = showSheet<DefaultsView>(*model, workspace, std::nullopt);
    EXPECT_TRUE(view->draft().headers.empty());
    EXPECT_EQ(view->sectionControl()->currentIndex(), 0);
    emit view->headersTable()->edited(AddRow {});
    // The row gets its id when it is added, and the edits that follow name the row by that id
    // rather than by position.
    const UUID header = view->draft().headers.front().id;
    emit view->headersTable()->edited(SetRowName { header, "X-Shop" });
    emit view->headersTable()->edited(SetRowValue { header, "1" });
    view->showSection(DefaultsView::variables);
    emit view->variablesTable()->edited(AddRow {});
    emit view->variablesTable()->edited(SetRowName { view->draft().variables.front().id, "region" });
    view->showSection(DefaultsView::docs);
    emit view->docsEditor()->textEdited(QStringLiteral("# Shop"));
    view->showSection(DefaultsView::auth);
    // QComboBox emits activated only when a user picks an item, so the test sends it after setting
    // the index. Index 1 is "Bearer Token" in the collection's list, which has no "Inherit" in
    // front.
    view->authEditor()->modePicker()->setCurrentIndex(1);
    emit view->authEditor()->modePicker()->activated(1);
    view->saveButton()->click();

    // The counter runs on through the test: one for Cancel, one for Save.
    EXPECT_EQ(dismissed, 2);
    // Header, variable, docs and auth were edited in different sections, and a single Save has to
    // bring all of them into the collection.
    const RequestDefaults& saved = workspace.collection().defaults;
    ASSERT_EQ(saved.headers.size(), 1U);
    EXPECT_EQ(saved.headers[0].name, "X-Shop");
    ASSERT_EQ(saved.variables.size(), 1U);
    EXPECT_EQ(saved.variables[0].name, "region");
    EXPECT_EQ(saved.auth.mode, Auth::Mode::bearer);
    EXPECT_EQ(workspace.collection().docs, "# Shop");
    const std::string file = fileText(workspace.root() / "opencollection.yml");
    EXPECT_NE(file.find("X-Shop"), std::string::npos) << file;
}

// A pull changes the folder's file while its settings are open: the sheet shows the header the
// teammate added and keeps the docs the user typed; Save writes the user's docs over the file as
// it is now, the teammate's header included.
TEST_F(DefaultsSheet, theCopyFollowsTheFileAndSaveKeepsWhatTheUserDidNotTouch)
{
    Workspace& workspace = openFolder("Shop", { { "api/users.yml", "https://a.test" } });
    const std::filesystem::path folderFile = workspace.root() / "api" / "folder.yml";
    writeFileAtomically(folderFile, "info:\n  name: api\n  type: folder\n\ndocs: Theirs.\n");
    // The workspace must know this first version before the sheet opens, because the sheet
    // compares later changes with what it started from.
    model->rereadFolder(workspace);
    auto* view = showSheet<DefaultsView>(*model, workspace, std::string("api"));
    view->showSection(DefaultsView::docs);
    emit view->docsEditor()->textEdited(QStringLiteral("Mine."));

    // Only the header is new; the docs are still "Theirs." as before. So the file and the user
    // changed different parts and there is nothing to ask about.
    writeFileAtomically(folderFile,
        "info:\n  name: api\n  type: folder\n\nrequest:\n  headers:\n    - name: X-Team\n      value: platform\n"
        "\ndocs: Theirs.\n");
    model->rereadFolder(workspace);
    // The headers were not touched in the sheet and follow the file at once, while the typed docs
    // stay in the draft and in the editor.
    ASSERT_EQ(view->draft().headers.size(), 1U);
    EXPECT_EQ(view->draft().headers[0].name, "X-Team");
    EXPECT_EQ(view->docsText(), "Mine.");
    EXPECT_EQ(view->docsEditor()->text(), QStringLiteral("Mine."));

    view->saveButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(model->alert());
    // The whole file is compared. The teammate's header is unchanged, and the docs are now written
    // as content with a type instead of the single line they were.
    EXPECT_EQ(fileText(folderFile),
        "info:\n  name: api\n  type: folder\n\nrequest:\n  headers:\n    - name: X-Team\n      value: platform\n"
        "\ndocs:\n  content: Mine.\n  type: text/markdown\n");
}

// A folder or the collection has no Tests tab: its tests script is the third pane of Scripts.
TEST_F(DefaultsSheet, theScriptsSectionEditsTheTwoScriptsAndTheTestsAndSaveWritesThem)
{
    Workspace& workspace = openFolder("Shop", { { "api/users.yml", "https://a.test" } });
    auto* view = showSheet<DefaultsView>(*model, workspace, std::string("api"));
    view->showSection(DefaultsView::scripts);
    ScriptsEditor* scripts = view->scriptsEditor();
    ASSERT_NE(scripts->testsEditor(), nullptr);
    // Real key events go to the text views here, so the path from the editor to the draft is
    // covered too.
    QTest::keyClicks(scripts->beforeRequestEditor()->textView(), "before");
    QTest::keyClicks(scripts->testsEditor()->textView(), "checks");
    EXPECT_EQ(view->draft().scripts.beforeRequest, "before");
    // The script between the two that were typed stays empty, which shows that each pane writes to
    // its own script.
    EXPECT_EQ(view->draft().scripts.afterResponse, "");
    EXPECT_EQ(view->draft().scripts.tests, "checks");
    view->saveButton()->click();
    const APIFolder* folder = workspace.collection().folder("api");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->defaults.scripts.beforeRequest, "before");
    EXPECT_EQ(folder->defaults.scripts.tests, "checks");
    // Saving a folder's scripts must not reach the collection's own defaults.
    EXPECT_TRUE(workspace.collection().defaults.scripts.tests.empty());

    view = showSheet<DefaultsView>(*model, workspace, std::string("api"));
    EXPECT_EQ(view->scriptsEditor()->beforeRequestEditor()->text(), QStringLiteral("before"));
    EXPECT_EQ(view->scriptsEditor()->testsEditor()->text(), QStringLiteral("checks"));
}

TEST_F(DefaultsSheet, aReadOnlyCollectionShowsEverythingDisabledButCancel)
{
    const std::filesystem::path folder = harness.home / "Bru";
    std::filesystem::create_directories(folder);
    {
        // The stream is closed at the end of the statement, so the file is complete when the
        // collection is opened. A folder with a bruno.json opens as a collection that can't be
        // edited.
        std::ofstream(folder / "bruno.json") << R"({"version":"1","name":"Bru","type":"collection"})";
    }
    Workspace* workspace = model->openCollection(folder, false);
    ASSERT_NE(workspace, nullptr);
    auto* view = showSheet<DefaultsView>(*model, *workspace, std::nullopt);
    // Disabling the content widget disables everything inside it as well, which is how Qt treats
    // child widgets.
    EXPECT_FALSE(view->content()->isEnabled());
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_TRUE(view->cancelButton()->isEnabled());
}

// Opens the collection's settings on the Secrets section. addSecret() fills in the row for new
// secrets and clicks Add; no Save is needed for the value to reach the store.
class SecretsSection : public SheetTest {
protected:
    SecretsList* open(Workspace& workspace)
    {
        auto* view = showSheet<DefaultsView>(*model, workspace, std::nullopt);
        view->showSection(DefaultsView::secrets);
        return view->secretsList();
    }
    void addSecret(SecretsList* list, const QString& name, const QString& value)
    {
        list->newNameField()->setText(name);
        list->newValueField()->setText(value);
        list->addButton()->click();
    }
};

TEST_F(SecretsSection, addsTrimmedNamesListsThemInOrderAndKeepsThemAfterCancel)
{
    Workspace& workspace = openFolder("Shop");
    // A secret of an environment lies under a longer scope than the collection's own. The list
    // must stay empty, so it may not pick up names from there.
    harness.secrets->set("env value", "envToken", workspace.secretID() + "/environments/Local");
    SecretsList* list = open(workspace);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->names().empty());

    // A name of spaces and a no-break space counts as blank, and Add stays disabled.
    list->newNameField()->setText(QStringLiteral(" \u00A0 "));
    EXPECT_FALSE(list->addButton()->isEnabled());
    addSecret(list, QStringLiteral("  zeta token "), QStringLiteral(" v1 "));
    addSecret(list, QStringLiteral("alpha"), QString());
    // The first name was trimmed to "zeta token", so this one is the same secret and replaces its
    // value. Two names are left, listed alphabetically although zeta came first.
    addSecret(list, QStringLiteral("zeta token"), QStringLiteral("v2"));
    EXPECT_EQ(list->names(), (std::vector<std::string> { "alpha", "zeta token" }));
    EXPECT_EQ(harness.secrets->get("zeta token", workspace.secretID()), "v2");
    // An empty value is stored as an empty item, not skipped, so the name still shows up in the
    // list.
    EXPECT_EQ(harness.secrets->get("alpha", workspace.secretID()), "");
    EXPECT_TRUE(list->newNameField()->text().isEmpty());

    RevealableSecureField* value = list->valueField("alpha");
    ASSERT_NE(value, nullptr);
    value->setText(QStringLiteral("typed"));
    emit value->textEdited(QStringLiteral("typed"));
    EXPECT_EQ(harness.secrets->get("alpha", workspace.secretID()), "typed");
    // Cancel closes the sheet but does not bring back the earlier value, because typing has
    // already written the new one.
    buttonTitled(dialog, QStringLiteral("Cancel"))->click();
    EXPECT_EQ(harness.secrets->get("alpha", workspace.secretID()), "typed");

    list = open(workspace);
    EXPECT_EQ(list->valueField("alpha")->text(), QStringLiteral("typed"));
    list->remove("alpha");
    list->remove("zeta token");
    EXPECT_TRUE(list->names().empty());
    EXPECT_TRUE(harness.secrets->names(workspace.secretID()).empty());
    EXPECT_NE(list->newNameField(), nullptr);
}

class UnreachableSecretsSection : public SecretsSection {
protected:
    void SetUp() override
    {
        // The store that answers nothing has to be in the harness before the base SetUp runs.
        harness.secrets = std::make_shared<UnreachableSecretStore>();
        SecretsSection::SetUp();
    }
};

TEST_F(UnreachableSecretsSection, aRefusedWriteIsShownAndTheTypedTextStays)
{
    Workspace& workspace = openFolder("Shop");
    SecretsList* list = open(workspace);
    addSecret(list, QStringLiteral("token"), QStringLiteral("abc"));
    // After a refused write the name and the value stay in their fields, so the user can try again
    // without typing them anew. After a successful one the name field is emptied.
    EXPECT_FALSE(list->errorLine()->isHidden());
    EXPECT_TRUE(list->errorLine()->text().contains(QStringLiteral("No keyring answers on this computer.")));
    EXPECT_EQ(list->newNameField()->text(), QStringLiteral("token"));
    EXPECT_EQ(list->newValueField()->text(), QStringLiteral("abc"));
}

// A keyring that counts what it is asked.
class CountingSecretStore final : public SecretStore {
public:
    std::optional<std::string> get(const std::string& name, const std::string& scope) const override
    {
        // Both ways of reading count, get() here and names() below; writes do not. The counter is
        // mutable because these methods are const.
        ++reads;
        return inner.get(name, scope);
    }
    void set(const std::optional<std::string>& value, const std::string& name, const std::string& scope) override
    {
        inner.set(value, name, scope);
    }
    std::vector<std::string> names(const std::string& scope) const override
    {
        ++reads;
        return inner.names(scope);
    }

    // Open to the tests, so they can put secrets in without passing through the counted methods.
    MemorySecretStore inner;
    mutable int reads = 0;
};

class CountedSecretsSection : public SecretsSection {
protected:
    void SetUp() override
    {
        harness.secrets = store;
        SecretsSection::SetUp();
    }
    std::shared_ptr<CountingSecretStore> store = std::make_shared<CountingSecretStore>();
};

TEST_F(CountedSecretsSection, theKeyringIsReadOncePerShowingNotOnEveryPaint)
{
    Workspace& workspace = openFolder("Shop");
    store->inner.set("1", "a", workspace.secretID());
    store->inner.set("2", "b", workspace.secretID());
    SecretsList* list = open(workspace);
    ASSERT_NE(list, nullptr);
    // Opening costs one names() and one get() for each of the two secrets, 1 + 2 = 3. Whatever
    // comes on top after this point was caused by painting.
    const int afterShowing = store->reads;
    EXPECT_EQ(afterShowing, 3); // the names, then each value once
    for (int paint = 0; paint < 5; ++paint) {
        // Each round makes the window 10 pixels larger both ways, so the list is laid out and
        // painted afresh and not just asked to repaint what it has.
        list->window()->resize(list->window()->size() + QSize(10, 10));
        list->repaint();
        settle();
    }
    EXPECT_EQ(store->reads, afterShowing);
}

} // namespace
} // namespace vellumbry::app::testing
