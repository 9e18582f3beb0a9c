// The request screen over a real model and a copy of the fixture collection: tabs and badges, the URL and the rows in
// step, every editor writing through the model, files chosen for the collection, read-only collections, and the URL
// focus of new requests.
#include "ScreenHarness.h"

#include "request/BodyEditor.h"
#include "request/FileBodyEditor.h"
#include "request/HeadersEditor.h"
#include "request/ParamsEditor.h"
#include "request/ReadOnlyBanner.h"
#include "request/RequestBinding.h"
#include "request/RequestEditor.h"
#include "request/RequestScreen.h"
#include "request/RequestTabs.h"
#include "request/URLBar.h"
#include "request/VarsEditor.h"
#include "shell/DetailView.h"
#include "widgets/AuthEditor.h"
#include "widgets/CodeEditor.h"
#include "widgets/CodeTextEdit.h"
#include "widgets/ElidedLabel.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/RowsTable.h"
#include "widgets/SecretField.h"
#include "widgets/TabButton.h"

#include "support/WaitFor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

namespace vellumbry::app::testing {
namespace {

// These paths inside the fixture collection serve both as request ids for the model and as file
// names for harness.file.
constexpr auto getUser = "Users/Get user.yml";
constexpr auto deleteUser = "Users/Admin/Delete user.yml";
constexpr auto createUser = "Users/Create user.yml";

// A request screen in a window of the default detail size.
struct ShownScreen {
    // The screen is a child of the window and goes with it. The harness has to outlive both, as
    // the screen works on its context and workspace. Each screen gets a URLFocus of its own, so
    // screens shown side by side share no request for the focus.
    ShownScreen(ScreenHarness& harness, const std::string& id, QSize size = { 1050, 760 })
    {
        window.resize(size);
        screen = new RequestScreen(*harness.context, *harness.workspace, id, std::make_shared<URLFocus>(), &window);
        screen->setGeometry(QRect(QPoint(0, 0), size));
        window.show();
        settle();
    }
    RequestEditor& editor() const { return *screen->editor(); }
    // Switches with a real click, so the tab button's own handling is tested too, and then lets
    // events run so that content() finds the new tab's widgets.
    void select(RequestTab tab) const
    {
        QTest::mouseClick(editor().tabButton(tab), Qt::LeftButton);
        settle();
    }
    // The tab's content may be the wanted widget itself or a wrapper around it, so both are tried.
    // The result is null when neither fits, and the pointer is good only while that tab stays
    // shown.
    template <class Content> Content* content() const
    {
        QWidget* shown = editor().content();
        if (auto* itself = qobject_cast<Content*>(shown))
            return itself;
        return shown->findChild<Content*>();
    }

    QWidget window;
    RequestScreen* screen = nullptr;
};

// Every line of a row table: its switch, name and value fields.
struct TableLine {
    QCheckBox* enabled;
    QLineEdit* name;
    QLineEdit* value;
    // Null for lines that offer no remove button, as in the path table.
    QToolButton* remove;
};
std::vector<TableLine> tableLines(const RowsTable& table)
{
    std::vector<TableLine> lines;
    // Only direct children are looked at, and of those only visible ones with a check box, which
    // leaves out anything in the table that is not a row.
    for (QWidget* line : table.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* box = line->findChild<QCheckBox*>();
        if (!box || !line->isVisibleTo(&table))
            continue;
        const auto fields = line->findChildren<QLineEdit*>();
        lines.push_back({ box, fields[0], fields[1], line->findChild<QToolButton*>() });
    }
    // Children are listed in the order they were created, which need not be the order on screen.
    // Sorting by height makes index 0 the top row.
    std::sort(lines.begin(), lines.end(), [](const TableLine& a, const TableLine& b) {
        return a.enabled->parentWidget()->y() < b.enabled->parentWidget()->y();
    });
    return lines;
}

std::vector<QString> tabTitles(const RequestEditor& editor)
{
    std::vector<QString> titles;
    // The accessible name carries title and badge in one string, such as "Params, 2"; a tab
    // without a badge gives the title alone.
    for (const TabButton* button : editor.tabButtons())
        titles.push_back(button->accessibleName());
    return titles;
}

TEST(RequestEditor, tabsAndBadgesFollowTheKindAndTheRequest)
{
    ScreenHarness harness;
    ShownScreen http(harness, getUser);
    EXPECT_EQ(tabTitles(http.editor()),
        (std::vector<QString> {
            "Params, 2", "Body", "Headers, 1", "Auth", "Vars, 1", "Script, 1", "Tests, 3", "Docs", "Settings" }));
    EXPECT_EQ(http.editor().currentTab(), RequestTab::params);
    EXPECT_TRUE(http.editor().tabButton(RequestTab::params)->isSelected());

    // A header added elsewhere counts at once.
    harness.edit(getUser, [](APIRequest& request) { request.headers.push_back(KeyValue("X-New", "1")); });
    // Read with no wait in between: the badge has to follow the model within the edit itself.
    EXPECT_EQ(http.editor().tabButton(RequestTab::headers)->accessibleName(), "Headers, 2");

    ShownScreen socket(harness, "Realtime/Socket.yml");
    EXPECT_EQ(tabTitles(socket.editor()), (std::vector<QString> { "Messages, 2", "Headers, 1", "Auth", "Docs" }));
    ShownScreen graphql(harness, "Realtime/GraphQL query.yml");
    EXPECT_EQ(tabTitles(graphql.editor()).front(), "Query");
    ShownScreen mcp(harness, "Realtime/MCP server.yml");
    EXPECT_EQ(tabTitles(mcp.editor()).front(), "Call");
}

TEST(RequestEditor, theChoiceIsKeptAcrossKindsAndAClickOnTheCurrentTabWritesNothing)
{
    ScreenHarness harness;
    QSignalSpy changes(harness.model.get(), &AppModel::requestTabChanged);
    // An HTTP request has no Query tab, so it falls back to Params on screen while the stored
    // choice stays Query. The GraphQL request opened next can then still use it.
    harness.model->setRequestTab(RequestTab::query);
    ShownScreen http(harness, getUser);
    EXPECT_EQ(http.editor().currentTab(), RequestTab::params);
    EXPECT_EQ(harness.model->requestTab(), RequestTab::query);
    ShownScreen graphql(harness, "Realtime/GraphQL query.yml");
    EXPECT_EQ(graphql.editor().currentTab(), RequestTab::query);

    // Forgets the change made by the setup, so the counts below start from 0.
    changes.clear();
    http.select(RequestTab::params); // shown, though not the stored choice: that is a change
    EXPECT_EQ(changes.count(), 1);
    http.select(RequestTab::params);
    // Params is now both shown and stored, so this click has nothing to write and the count stays
    // at 1.
    EXPECT_EQ(changes.count(), 1);
    http.select(RequestTab::headers);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_NE(http.content<HeadersEditor>(), nullptr);

    // Body is no tab of a WebSocket request. It shows its first tab, Messages, and again leaves
    // the stored choice alone.
    harness.model->setRequestTab(RequestTab::body);
    ShownScreen socket(harness, "Realtime/Socket.yml");
    EXPECT_EQ(socket.editor().currentTab(), RequestTab::messages);
    EXPECT_EQ(harness.model->requestTab(), RequestTab::body);
}

TEST(ParamsEditor, theURLAndTheRowsStayInStepBothWays)
{
    ScreenHarness harness;
    ShownScreen shown(harness, getUser);
    QLineEdit& address = *shown.screen->urlBar()->addressField();
    auto* params = shown.content<ParamsEditor>();
    ASSERT_NE(params, nullptr);
    ASSERT_FALSE(params->pathSection()->isHidden());

    // Typing in the URL rewrites the rows in the same edit.
    address.setFocus();
    // Moves the caret to the end without selecting, so the typed text is added to the URL instead
    // of replacing it.
    address.end(false);
    QTest::keyClicks(&address, "&page=2");
    auto query = tableLines(*params->queryTable());
    // The URL already had verbose=true, so with page=2 added there are two rows.
    ASSERT_EQ(query.size(), 2u);
    EXPECT_EQ(query[1].name->text(), "page");
    EXPECT_EQ(query[1].value->text(), "2");

    // Switching a row off takes it out of the URL; the fragment stays at the end.
    harness.edit(getUser, [](APIRequest& request) { request.url += "#top"; });
    // The row fetched before "#top" was added is still used here, which relies on the table
    // keeping its row widgets when the URL changes. The URL goes from ?verbose=true&page=2#top to
    // ?page=2#top: the row stays in the table, switched off, and its text leaves the address.
    QTest::mouseClick(query[0].enabled, Qt::LeftButton);
    EXPECT_EQ(address.text(), "{{baseUrl}}/{{usersPath}}/:id?page=2#top");
    // The switched-off row is still first, so page is still at index 1. Typing 0 after its 2 gives
    // 20, in the row and in the URL alike.
    QTest::keyClicks(query[1].value, "0");
    EXPECT_EQ(address.text(), "{{baseUrl}}/{{usersPath}}/:id?page=20#top");

    // A path value never touches the URL text.
    const auto path = tableLines(*params->pathTable());
    ASSERT_EQ(path.size(), 1u);
    // The name comes from the :id segment of the URL. It can be changed or removed only there,
    // hence the disabled field and the missing button.
    EXPECT_FALSE(path[0].name->isEnabled());
    EXPECT_EQ(path[0].remove, nullptr);
    QTest::keyClicks(path[0].value, "7");
    // The value was {{userId}} and the key is added behind it. The URL keeps the plain :id, as the
    // value lives in the params only.
    EXPECT_EQ(harness.request(getUser).params.back().value, "{{userId}}7");
    EXPECT_EQ(address.text(), "{{baseUrl}}/{{usersPath}}/:id?page=20#top");
}

TEST(ParamsEditor, thePathSectionAppearsWithTheFirstNameSegment)
{
    ScreenHarness harness;
    ShownScreen shown(harness, deleteUser);
    auto* params = shown.content<ParamsEditor>();
    EXPECT_TRUE(params->pathSection()->isHidden());
    QLineEdit& address = *shown.screen->urlBar()->addressField();
    address.setFocus();
    address.end(false);
    // The section reacts to typing: the name grows key by key from the URL, and the end result
    // must be a single row named "post", not one row per keystroke.
    QTest::keyClicks(&address, "/:post");
    EXPECT_FALSE(params->pathSection()->isHidden());
    ASSERT_EQ(tableLines(*params->pathTable()).size(), 1u);
    EXPECT_EQ(tableLines(*params->pathTable())[0].name->text(), "post");
}

TEST(HeadersEditor, listsWhatTheCollectionAndFoldersAddAndFollowsTheirChanges)
{
    ScreenHarness harness;
    // The tab is stored before the screen is built, so the screen opens on it without a click.
    harness.model->setRequestTab(RequestTab::headers);
    ShownScreen shown(harness, deleteUser);
    auto* headers = shown.content<HeadersEditor>();
    ASSERT_NE(headers, nullptr);
    EXPECT_EQ(headers->inheritedLines(), QStringList({ "X-Client: vellumbry-fixture", "Accept: application/json" }));

    RequestDefaults admin = harness.model->requestDefaults("Users/Admin", *harness.workspace);
    // X-Off is switched off, so it must not show up among the inherited lines below, while X-Admin
    // joins at the end.
    admin.headers = { KeyValue("X-Admin", "yes"), KeyValue("X-Off", "1", false) };
    harness.model->saveSettings(admin, "", std::string("Users/Admin"), *harness.workspace);
    // The open editor picks up the folder's new headers at once; the screen is not rebuilt.
    EXPECT_EQ(headers->inheritedLines(),
        QStringList({ "X-Client: vellumbry-fixture", "Accept: application/json", "X-Admin: yes" }));

    QTest::mouseClick(headers->table()->findChild<QToolButton*>(), Qt::LeftButton); // Add Header
    ASSERT_EQ(harness.request(deleteUser).headers.size(), 1u);
    // The table is read again here, because the row being typed into was only just added.
    QTest::keyClicks(tableLines(*headers->table())[0].name, "Accept");
    EXPECT_EQ(harness.request(deleteUser).headers[0].name, "Accept");
}

TEST(AuthEditor, theAuthTabSummarisesWhatTheRequestInheritsAndCommitsTypedSecrets)
{
    ScreenHarness harness;
    harness.model->setRequestTab(RequestTab::auth);
    harness.edit(createUser, [](APIRequest& request) { request.auth = Auth::inherit(); });
    {
        ShownScreen top(harness, createUser);
        EXPECT_EQ(top.content<AuthEditor>()->sentence(),
            "Uses the folder\u2019s or collection\u2019s auth: Bearer {{token}}.");
    }
    // Admin's folder uses basic auth: whatever the request's own mode, that is what it would inherit.
    harness.edit(deleteUser, [](APIRequest& request) { request.auth = Auth::bearer(""); });
    ShownScreen shown(harness, deleteUser);
    auto* auth = shown.content<AuthEditor>();
    ASSERT_NE(auth, nullptr);
    EXPECT_EQ(auth->modePicker()->currentText(), "Bearer Token");
    auth->modePicker()->setCurrentIndex(0);
    // Entry 0 is the inherit mode. The signal is sent by hand, as a changed index alone is not a
    // user's pick.
    emit auth->modePicker()->activated(0);
    EXPECT_EQ(harness.request(deleteUser).auth.mode, Auth::Mode::inherit);
    EXPECT_EQ(auth->sentence(), "Uses the folder\u2019s or collection\u2019s auth: Basic, admin.");

    // A literal token above (as a file written by hand may hold) shows as dots, never as its text.
    APICollection collection = harness.workspace->collection();
    collection.defaults.auth = Auth::bearer("literal-secret");
    // The collection is copied, changed and set back as a whole; changing the copy alone would
    // reach nobody.
    harness.workspace->setCollection(collection);
    ShownScreen top(harness, createUser);
    EXPECT_EQ(top.content<AuthEditor>()->sentence(),
        "Uses the folder\u2019s or collection\u2019s auth: Bearer \u2022\u2022\u2022.");

    // A typed token goes to the keyring on Return; the file gets its name.
    auth->modePicker()->setCurrentIndex(2);
    emit auth->modePicker()->activated(2);
    QLineEdit& token = *auth->tokenField()->field();
    token.setFocus();
    QTest::keyClicks(&token, "s3cr3t-token");
    // Return is what commits the typed secret. From then on the field shows the reference and no
    // longer the token.
    QTest::keyClick(&token, Qt::Key_Return);
    // Named "token", or "token" and a number where the collection uses that name already.
    const std::string reference = harness.request(deleteUser).auth.token;
    ASSERT_TRUE(reference.starts_with("{{token") && reference.ends_with("}}")) << reference;
    // Cuts the two braces off each end: "{{token}}" has 9 characters, so 5 are taken from position
    // 2, which gives "token".
    const std::string name = reference.substr(2, reference.size() - 4);
    EXPECT_EQ(token.text().toStdString(), reference);
    EXPECT_TRUE(auth->tokenField()->isKeptOutside());
    // The keyring entry is found by the collection's secret id together with the name, so both
    // must match what the editor stored.
    EXPECT_EQ(harness.app.secrets->get(name, harness.workspace->secretID()), "s3cr3t-token");
    // The two file checks belong together: the secret must be absent and its reference present. An
    // unsaved file would pass the first alone.
    EXPECT_EQ(harness.file(deleteUser).find("s3cr3t-token"), std::string::npos);
    EXPECT_NE(harness.file(deleteUser).find(reference), std::string::npos);
}

TEST(BodyEditor, modesKeepTheirOwnContentAndFormatChangesOnlyTheText)
{
    ScreenHarness harness;
    harness.model->setRequestTab(RequestTab::body);
    harness.edit(createUser, [](APIRequest& request) {
        // Form rows and a file are given to a JSON request, so each mode has content that could
        // get lost when another is picked.
        request.body.form = { KeyValue("a", "1") };
        request.body.files = { FileVariant("files/x.bin", "") };
    });
    ShownScreen shown(harness, createUser);
    auto* body = shown.content<BodyEditor>();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(harness.request(createUser).body.mode, Body::Mode::json);
    const std::string json = harness.request(createUser).body.raw;

    // The position of a mode in EnumCases is used as its index in the picker, so the two must list
    // the modes in the same order. The wait at the end lets the new mode's widgets take the place
    // of the old ones.
    const auto pick = [&](Body::Mode mode) {
        const auto modes = EnumCases<Body::Mode>::all;
        const int index = int(std::find(modes.begin(), modes.end(), mode) - modes.begin());
        body->modePicker()->setCurrentIndex(index);
        emit body->modePicker()->activated(index);
        settle();
    };
    pick(Body::Mode::formURLEncoded);
    ASSERT_NE(body->formTable(), nullptr);
    EXPECT_FALSE(body->formatButton()->isVisible());
    // Typing behind the "1" makes it "12". That value is looked for again after JSON and None have
    // been shown.
    QTest::keyClicks(tableLines(*body->formTable())[0].value, "2");
    pick(Body::Mode::json);
    EXPECT_EQ(body->rawEditor()->text().toStdString(), json);
    pick(Body::Mode::none);
    // With no body there is nothing to edit, so a plain panel takes the editor's place; the
    // content of the other modes stays in the request.
    EXPECT_NE(qobject_cast<EmptyStatePanel*>(body->content()), nullptr);
    pick(Body::Mode::formURLEncoded);
    EXPECT_EQ(tableLines(*body->formTable())[0].value->text(), "12");

    // Format: only for valid JSON, and it replaces the text alone.
    pick(Body::Mode::json);
    CodeEditor& raw = *body->rawEditor();
    raw.textView()->selectAll();
    QTest::keyClicks(raw.textView(), "{\"a\":");
    // The text is {"a": at this point, which is not yet valid JSON, so there is nothing to format.
    // The next two keys complete it.
    EXPECT_FALSE(body->formatButton()->isEnabled());
    QTest::keyClicks(raw.textView(), "1}");
    EXPECT_TRUE(body->formatButton()->isEnabled());
    QTest::mouseClick(body->formatButton(), Qt::LeftButton);
    const Body after = harness.request(createUser).body;
    // Formatting writes the text out again with two spaces of indent. The checks below make sure
    // that the mode, the form and the file list were not rebuilt along with it.
    EXPECT_EQ(after.raw, "{\n  \"a\": 1\n}");
    EXPECT_EQ(after.mode, Body::Mode::json);
    EXPECT_EQ(after.form[0].value, "12");
    EXPECT_EQ(after.files.size(), 1u);
    EXPECT_EQ(raw.language(), CodeEditor::Language::json);
}

// A file outside the collection, offered to the open panel.
std::filesystem::path outsideFile(const ScreenHarness& harness, const std::string& name)
{
    // The harness's home folder is used and not the collection folder, so the path counts as
    // coming from elsewhere.
    const auto folder = harness.app.home / "Downloads";
    std::filesystem::create_directories(folder);
    // The stream is a temporary that closes at the end of this statement, so the content is on
    // disk before the path is given back.
    std::ofstream(folder / name) << "%PDF-1.4 report";
    return folder / name;
}

TEST(FileBodyEditor, aFileFromElsewhereIsCopiedUnderAFreeNameAndCancelCreatesNothing)
{
    ScreenHarness harness;
    harness.model->setRequestTab(RequestTab::body);
    ShownScreen shown(harness, "Bodies/File.yml");
    auto* file = shown.content<FileBodyEditor>();
    ASSERT_NE(file, nullptr);
    const auto files = harness.folder / "files";
    const std::string before = harness.file("Bodies/File.yml");

    // Cancel in the question: nothing copied, no folder made, nothing remembered.
    harness.app.dialogs->nextFile = outsideFile(harness, "report.pdf");
    // Answer 2 is Cancel in this question and answer 0, further down, makes the copy.
    harness.app.dialogs->askAnswer = 2;
    QTest::mouseClick(file->chooseButton(), Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(files));
    EXPECT_EQ(harness.request("Bodies/File.yml").body.files.size(), 2u);
    // Moves the clock past the save delay, so that an edit wrongly made by the cancelled choice
    // would by now have reached the file.
    harness.app.timers->advance(AppModel::saveDelay);
    EXPECT_EQ(harness.file("Bodies/File.yml"), before);

    std::filesystem::create_directories(files);
    // The existing file differs from report.pdf only in the case of one letter. The name must
    // still count as taken, because on some file systems the two are the same file and a copy
    // would overwrite it.
    std::ofstream(files / "Report.pdf") << "older";
    harness.app.dialogs->nextFile = outsideFile(harness, "report.pdf");
    harness.app.dialogs->askAnswer = 0;
    QTest::mouseClick(file->chooseButton(), Qt::LeftButton);
    const auto chosen = harness.request("Bodies/File.yml").body.files;
    ASSERT_EQ(chosen.size(), 1u);
    // The number goes before the extension, so report.pdf becomes "report 2.pdf" and keeps its
    // type.
    EXPECT_EQ(chosen[0].path, "files/report 2.pdf");
    EXPECT_EQ(chosen[0].contentType, "application/pdf");
    EXPECT_TRUE(std::filesystem::exists(files / "report 2.pdf"));
    EXPECT_EQ(file->pathLabel()->fullText(), "files/report 2.pdf");

    // A file inside the collection is kept by its relative path, without a question.
    harness.app.dialogs->nextFile = harness.folder / "Users" / "folder.yml";
    // The number of questions so far. It must be the same after the next click, because a file
    // already in the collection needs no copy.
    const std::size_t asked = harness.app.dialogs->questions.size();
    QTest::mouseClick(file->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(harness.request("Bodies/File.yml").body.files[0].path, "Users/folder.yml");
    EXPECT_EQ(harness.app.dialogs->questions.size(), asked);
}

TEST(VarsEditor, secretVariablesAreMasked)
{
    ScreenHarness harness;
    harness.model->setRequestTab(RequestTab::vars);
    harness.edit(getUser, [](APIRequest& request) {
        // Both variables are shown, but only the second is marked secret, so the masking can be
        // seen to depend on that mark and not on the table.
        request.variables = { Variable("plain", "visible"), Variable("apiSecret", "hidden", true, true) };
    });
    ShownScreen shown(harness, getUser);
    auto* vars = shown.content<VarsEditor>();
    ASSERT_NE(vars, nullptr);
    const auto lines = tableLines(*vars->table());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(lines[1].value->echoMode(), QLineEdit::Password);
    EXPECT_EQ(lines[1].value->placeholderText(), "Value (can use {{other}})");
    QTest::keyClicks(lines[1].value, "2");
    // The field masks only the display: typing still adds to the real value, and the secret mark
    // survives the edit.
    EXPECT_EQ(harness.request(getUser).variables[1].value, "hidden2");
    EXPECT_TRUE(harness.request(getUser).variables[1].secret);
}

// The bytes of every file of a folder, by relative path.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    // Keyed by relative path, so two snapshots compare equal whatever order the folder is walked
    // in, and an added or missing file shows up as well as a changed one. Empty folders leave no
    // trace here.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = fileText(entry.path());
    }
    return files;
}

TEST(RequestScreen, aReadOnlyCollectionShowsItsBannerAndNoKeyChangesAFile)
{
    ScreenHarness harness("bru");
    const auto before = snapshot(harness.folder);
    std::string id;
    // Finds a request by its content, so the test needs no file name. There is no break, so the
    // last match is the one used. A JSON body makes sure that the Body tab has a code editor to
    // type into.
    for (const APIRequest* request : APICollection::flattenRequests(harness.workspace->collection().items)) {
        if (request->kind == RequestKind::http && request->body.mode == Body::Mode::json)
            id = request->id;
    }
    ASSERT_FALSE(id.empty());
    const APIRequest original = harness.request(id);
    ShownScreen shown(harness, id);
    EXPECT_FALSE(shown.screen->banner()->isHidden());

    // Tries the address field first, then each tab's line edits, code editors and buttons, so
    // every kind of input gets a key or a check.
    QTest::keyClicks(shown.screen->urlBar()->addressField(), "x");
    for (const RequestTab tab : { RequestTab::params, RequestTab::body, RequestTab::headers, RequestTab::auth,
             RequestTab::vars, RequestTab::script, RequestTab::tests, RequestTab::docs, RequestTab::settings }) {
        shown.select(tab);
        EXPECT_EQ(shown.editor().currentTab(), tab); // the tabs still switch
        for (QLineEdit* field : shown.editor().content()->findChildren<QLineEdit*>()) {
            // The field of a find bar is left out: typing there searches the text and does not
            // edit the request.
            if (field->isVisibleTo(shown.editor().content())
                && !field->parentWidget()->inherits("vellumbry::app::FindBar"))
                QTest::keyClicks(field, "x");
        }
        for (CodeEditor* code : shown.editor().content()->findChildren<CodeEditor*>())
            QTest::keyClicks(code->textView(), "x");
        for (QAbstractButton* button : shown.editor().content()->findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->isEnabled() && button->isVisibleTo(shown.editor().content()))
                << button->text().toStdString() << " in " << app::title(tab).toStdString();
    }
    // Runs any delayed save and then forces a full one, so that an edit left waiting in memory
    // would have to appear in the files before they are compared.
    harness.app.timers->advance(std::chrono::seconds(5));
    harness.model->saveAll();
    // The model and the disk are checked separately: an edit could stay in memory without being
    // written, and a save could rewrite a file without any edit.
    EXPECT_EQ(harness.request(id), original);
    EXPECT_EQ(snapshot(harness.folder), before);
}

TEST(RequestScreen, theWindowTitleNamesTheRequestAndItsCollectionWhileShown)
{
    ScreenHarness harness;
    QWidget window;
    window.setWindowTitle("Vellumbry");
    window.resize(1000, 700);
    window.show();
    auto* screen
        = new RequestScreen(*harness.context, *harness.workspace, getUser, std::make_shared<URLFocus>(), &window);
    // The title is taken over when the screen is shown and given back when it is hidden, so the
    // same screen object has to handle both.
    screen->show();
    EXPECT_EQ(window.windowTitle(), "Get user \u2014 Fixture API");
    screen->hide();
    EXPECT_EQ(window.windowTitle(), "Vellumbry");
}

// The shell's detail column with this area's screen in it, as the main window shows it.
struct ShownDetail {
    explicit ShownDetail(ScreenHarness& harness)
        : other(new QLineEdit(&window))
        , detail(new DetailView(*harness.context, &window))
    {
        window.resize(1050, 800);
        other->setGeometry(0, 0, 200, 30);
        detail->setGeometry(0, 40, 1050, 760);
        window.show();
        window.activateWindow();
        // A widget has the keyboard focus only in an active window, and activation may arrive
        // late. Without this wait the focus checks could fail for no reason of the screen's own.
        waitFor([this] { return window.isActiveWindow(); });
        settle();
        // Starts each test with the focus outside the screen, so that finding it in the address
        // field later means it was moved there.
        elsewhere();
    }
    // The keyboard focus somewhere else, as when the user works in the sidebar.
    void elsewhere() const { other->setFocus(); }
    // Looked up on every call, because selecting another request replaces the page and an earlier
    // pointer would be stale. It is null while the page is not a request screen.
    QLineEdit* address() const
    {
        auto* screen = qobject_cast<RequestScreen*>(detail->pageWidget());
        return screen ? screen->urlBar()->addressField() : nullptr;
    }
    bool addressHasFocus() const { return address() && address()->hasFocus(); }
    // The window is declared first, since the two widgets below are created as its children in the
    // constructor's list.
    QWidget window;
    QLineEdit* other;
    DetailView* detail;
};

TEST(RequestScreen, newDuplicatedAndLinkedRequestsGetTheURLFocus)
{
    ScreenHarness harness;
    harness.model->setSelection(Selection { harness.workspace->id(), std::string("request:") + getUser });
    ShownDetail shown(harness);
    ASSERT_NE(shown.address(), nullptr);
    // Checks that something does not happen, so it waits a while first: focus taken late by a
    // merely selected request would otherwise be missed.
    settle(std::chrono::milliseconds(300));
    EXPECT_FALSE(shown.addressHasFocus());

    harness.model->duplicate(*harness.model->selection());
    EXPECT_TRUE(waitFor([&] { return shown.addressHasFocus(); }));
    // The copy has the same URL as its original, so only the focus tells that the new request is
    // the one on screen.
    EXPECT_EQ(shown.address()->text(), "{{baseUrl}}/{{usersPath}}/:id?verbose=true");

    shown.elsewhere();
    RequestPrefill prefill;
    prefill.url = "https://api.example.com/items";
    prefill.name = "From a link";
    // Set before the call, so that a question asked while the link's request is added is answered
    // at once.
    harness.app.dialogs->askAnswer = 0;
    harness.model->addPrefilledRequest(prefill);
    EXPECT_TRUE(
        waitFor([&] { return shown.addressHasFocus() && shown.address()->text() == "https://api.example.com/items"; }));

    shown.elsewhere();
    harness.model->newRequest(RequestKind::http, harness.workspace, std::string());
    // An empty address marks the new request, as the one shown before it had a URL.
    EXPECT_TRUE(waitFor([&] { return shown.addressHasFocus() && shown.address()->text().isEmpty(); }));
}

// A new GraphQL request opens on its Query tab whichever tab the last request showed, and what is
// typed in the query once the keys get there goes inside the braces of its empty operation.
TEST(RequestScreen, aNewGraphQLRequestOpensOnItsQueryWithTheCaretInsideTheBraces)
{
    ScreenHarness harness;
    harness.model->setSelection(Selection { harness.workspace->id(), std::string("request:") + getUser });
    // Stores a tab that a GraphQL request may well have too, so it opens on Query only if creating
    // the request changes the choice.
    harness.model->setRequestTab(RequestTab::headers);
    ShownDetail shown(harness);
    harness.model->newRequest(RequestKind::graphql, harness.workspace, std::string());
    EXPECT_EQ(harness.model->requestTab(), RequestTab::query);
    CodeTextEdit* query = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Cleared on every try, because a view found earlier may have been replaced by the time of
        // the next one.
        query = nullptr;
        for (CodeTextEdit* view : shown.detail->findChildren<CodeTextEdit*>()) {
            if (view->isVisible() && view->accessibleName() == QStringLiteral("GraphQL query"))
                query = view;
        }
        // Both must hold: the query editor is visible, yet the focus goes to the address first, as
        // for other new requests.
        return query && shown.addressHasFocus();
    }));
    EXPECT_EQ(query->toPlainText(), QStringLiteral("query {\n  \n}"));
    // Tab brings the keys there without moving the caret.
    query->setFocus(Qt::TabFocusReason);
    // The text is "query {", a line of two spaces, and "}". The caret waits behind the two spaces,
    // so the typed word becomes the indented body of the operation.
    QTest::keyClicks(query, QStringLiteral("viewer"));
    // The new request's id is read from the selection, which newRequest has moved to it. An empty
    // id stands in if no request is selected.
    const std::string id = harness.model->selection()->requestID().value_or("");
    ASSERT_TRUE(waitFor([&] { return harness.request(id).graphql.query == "query {\n  viewer\n}"; }))
        << harness.request(id).graphql.query;
}

} // namespace
} // namespace vellumbry::app::testing
