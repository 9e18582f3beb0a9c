/*
 * Drives the shell window's menu bar and the rules behind it: the order of items, their shortcuts,
 * when they are enabled and what triggering them does. The window tests change the model, the
 * selection or the keyboard focus, then look actions up again by menu and title and read their
 * state, so a changed title breaks the lookup as well as the comparison. Rules that need no
 * window, such as the layout title and the choice of menu language, are checked with tables of
 * inputs and expected results. What an item causes is read back from the model, from the files on
 * disk or from the harness, which records opened pages and copied text.
 */
#include "ShellFixture.h"

#include "shell/EditCommands.h"
#include "shell/MainMenus.h"
#include "shell/MenuState.h"
#include "shell/sidebar/CollectionTree.h"

#include "Tessaline/Tessaline.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

namespace vellumbry::app::testing {
namespace {

using Titles = std::vector<std::string>;

// PortableText gives the same key names whatever the locale, so the expected strings can be
// written out. An action with no shortcut gives an empty string.
std::string shortcut(QAction* action)
{
    return action->shortcut().toString(QKeySequence::PortableText).toStdString();
}

// Each test starts with a window already made and no collection opened by the test itself. A test
// that must register something before the window exists calls makeWindow() again.
struct Menus : ShellFixture {
    void SetUp() override { makeWindow(); }

    // Title and shortcut of every visible item, separators left out.
    std::vector<std::pair<std::string, std::string>> shortcuts(const QString& menu) const
    {
        std::vector<std::pair<std::string, std::string>> found;
        for (QAction* action : find(menu)->actions()) {
            // A submenu counts as one item here through its own action, which is why "Import"
            // turns up with an empty shortcut while its contents are checked separately.
            if (action->isVisible() && !action->isSeparator())
                found.emplace_back(action->text().toStdString(), shortcut(action));
        }
        return found;
    }
};

} // namespace

TEST_F(Menus, theMenusComeInTheirOrderWithTheirItemsAndLinuxShortcuts)
{
    Titles bar;
    // The ampersand marks the mnemonic letter in a menu title and is taken out, so "&File"
    // compares as "File". The item texts further down are compared without this step.
    for (QAction* action : window->menuBar()->actions())
        bar.push_back(action->text().remove('&').toStdString());
    EXPECT_EQ(bar, (Titles { "File", "Edit", "Request", "View", "Help" }));

    using Shortcuts = std::vector<std::pair<std::string, std::string>>;
    // This list pins the keys but leaves separators out. The titles() check that follows it shows
    // them as "-" and so pins the grouping.
    EXPECT_EQ(shortcuts("File"),
        (Shortcuts { { "New Request", "Ctrl+N" }, { "New GraphQL Query", "" }, { "New WebSocket", "" },
            { "New MCP Server", "" }, { "New Folder", "Ctrl+Shift+N" }, { "New Collection\u2026", "Ctrl+Alt+N" },
            { "Open Collection Folder\u2026", "Ctrl+O" }, { "Import", "" }, { "Export MCP Bundle (.mcpb)\u2026", "" },
            { "Close Window", "Ctrl+W" }, { "Save", "Ctrl+S" }, { "Reload Collection from Disk", "Ctrl+R" },
            { "Close Collection", "" }, { "Quit", "Ctrl+Q" } }));
    // The standard Close Window item stands just before the save group.
    EXPECT_EQ(titles("File"),
        (Titles { "New Request", "New GraphQL Query", "New WebSocket", "New MCP Server", "New Folder", "-",
            "New Collection\u2026", "Open Collection Folder\u2026", "Import", "-", "Export MCP Bundle (.mcpb)\u2026",
            "Close Window", "-", "Save", "Reload Collection from Disk", "Close Collection", "-", "Quit" }));
    EXPECT_EQ(titles("Import"),
        (Titles { "Postman Collection\u2026", "Postman Environment\u2026", "Insomnia Collection\u2026",
            "OpenAPI or Swagger (and Paw)\u2026", "OpenCollection File\u2026", "cURL\u2026" }));
    EXPECT_EQ(shortcuts("Edit"),
        (Shortcuts { { "Undo", "Ctrl+Z" }, { "Redo", "Ctrl+Shift+Z" }, { "Cut", "Ctrl+X" }, { "Copy", "Ctrl+C" },
            { "Paste", "Ctrl+V" }, { "Select All", "Ctrl+A" }, { "Delete", "Del" }, { "Settings\u2026", "Ctrl+," } }));
    EXPECT_EQ(shortcuts("Request"),
        (Shortcuts { { "Send", "Ctrl+Return" }, { "Cancel", "Ctrl+." }, { "Quick Load Burst\u2026", "" },
            { "Fetch All Pages\u2026", "" }, { "Copy as cURL", "Ctrl+Shift+C" }, { "Copy as Code", "" },
            { "Paste cURL as New Request\u2026", "Ctrl+Shift+V" }, { "Duplicate", "Ctrl+D" }, { "Rename\u2026", "" },
            { "Go to URL", "Ctrl+L" }, { "Environments\u2026", "Ctrl+Alt+E" }, { "Collection Settings\u2026", "" } }));
    EXPECT_EQ(
        titles("Copy as Code"), (Titles { "Swift (URLSession)", "Python (requests)", "JavaScript (fetch)", "HTTPie" }));
    EXPECT_EQ(shortcuts("View"),
        (Shortcuts { { "Collections", "Ctrl+1" }, { "History", "Ctrl+2" }, { "Response Below", "Ctrl+Alt+J" },
            { "Hide Sidebar", "" } }));
    EXPECT_EQ(titles("Help"),
        (Titles { "Vellumbry Help", "-", "Open the Sample Collection", "-", "Moving from Paw\u2026",
            "MCP Requests\u2026", "Script API", "-", "Acknowledgements", "-", "Check for Updates\u2026",
            "More Apps\u2026" }));
    // The Help check above compares titles only, so the help item's lack of a shortcut needs a
    // check of its own.
    EXPECT_EQ(shortcut(item("Help", "Vellumbry Help")), "");
}

TEST_F(Menus, withNoCollectionOnlyWhatMakesOrOpensOneIsEnabled)
{
    // Both items act on a collection that is already open, and none is open yet. The title is
    // streamed into each check so that a failure names the item rather than just the loop.
    for (const QString& title : { QStringLiteral("Reload Collection from Disk"), QStringLiteral("Close Collection") })
        EXPECT_FALSE(enabled("File", title)) << title.toStdString();
    for (const QString& title :
        { QStringLiteral("Paste cURL as New Request\u2026"), QStringLiteral("Environments\u2026"),
            QStringLiteral("Collection Settings\u2026"), QStringLiteral("Send"), QStringLiteral("Rename\u2026") })
        EXPECT_FALSE(enabled("Request", title)) << title.toStdString();
    // These must work from an empty window, or there would be no way to get a first collection
    // from the menus. New Request is among them although there is no collection to hold the
    // request yet.
    for (const QString& title : { QStringLiteral("New Request"), QStringLiteral("Open Collection Folder\u2026"),
             QStringLiteral("Import"), QStringLiteral("New Collection\u2026") })
        EXPECT_TRUE(enabled("File", title)) << title.toStdString();
    EXPECT_TRUE(enabled("Import", QStringLiteral("cURL\u2026")));
    // Of the Request items checked in this test, this is the one that stays enabled with nothing
    // open.
    EXPECT_TRUE(enabled("Request", QStringLiteral("Go to URL")));
}

TEST_F(Menus, theRequestItemsFollowWhatIsSelected)
{
    Workspace& api = open("API", { { "Users/list.yml", "https://a.test/users" }, { "socket.yml", "wss://a.test" } });
    // This is a copy, so the change of kind counts only once updateRequest() hands it back to the
    // model. The kind is set outright here instead of relying on the wss address.
    APIRequest socket = model->request("socket.yml", api);
    socket.kind = RequestKind::websocket;
    model->updateRequest(socket, api);
    const QStringList httpOnly { QStringLiteral("Quick Load Burst\u2026"), QStringLiteral("Fetch All Pages\u2026"),
        QStringLiteral("Copy as cURL"), QStringLiteral("Copy as Code") };
    // This list has a second use: expectEnabled() compares against it to decide whether to check
    // Send as well.
    const QStringList anyRequest { QStringLiteral("Cancel"), QStringLiteral("Duplicate") };
    // Send is found by its object name because its title changes with the selection, from "Send"
    // to "Connect". A lookup by title would fail halfway through the test.
    QAction* send = window->findChild<QAction*>(QStringLiteral("send"));
    const auto expectEnabled = [&](const QStringList& titles, bool expected) {
        for (const QString& title : titles)
            EXPECT_EQ(enabled("Request", title), expected) << title.toStdString();
        // Send goes with the items that work on a request of either kind, but it can't stand in
        // the list because its title varies. Calls made with other lists leave it unchecked.
        if (titles == anyRequest) {
            EXPECT_EQ(send->isEnabled(), expected);
        }
    };

    // A folder can be renamed and belongs to a collection with environments, so those two items
    // stay on while everything that needs a request goes off. The first title falls back to
    // "Send".
    select(api, "folder:Users");
    EXPECT_EQ(titles("Request").front(), "Send");
    expectEnabled(anyRequest, false);
    expectEnabled(httpOnly, false);
    expectEnabled({ QStringLiteral("Rename\u2026"), QStringLiteral("Environments\u2026") }, true);

    select(api, "request:Users/list.yml");
    expectEnabled(anyRequest, true);
    expectEnabled(httpOnly, true);

    // A WebSocket can be connected, cancelled and duplicated, but bursts, paging and copying as
    // cURL or code are kept for the HTTP request.
    select(api, "request:socket.yml");
    EXPECT_EQ(titles("Request").front(), "Connect");
    expectEnabled(anyRequest, true);
    expectEnabled(httpOnly, false);

    // A request taken away under the selection leaves nothing to send.
    model->moveToTrash(Selection { api.id(), "request:socket.yml" });
    // The id still has the form of a request, but it no longer names one. The items must therefore
    // look at whether the request exists, not just at whether something is selected.
    select(api, "request:socket.yml");
    expectEnabled(anyRequest, false);
}

// Ctrl+Return with no request chosen, or the history shown, says in a notice why nothing goes
// out and what to choose; with a request chosen and shown it sends it.
TEST_F(Menus, ctrlReturnWithNothingToSendSaysWhyAndWithARequestSendsIt)
{
    // Qt matches shortcuts against the active window, so without this the key press could pass
    // without reaching the Send action.
    QApplication::setActiveWindow(window.get());
    // Clears the old notice before pressing, so the text returned was caused by this very key
    // press. An empty string means the press raised no notice, which is what a real send gives.
    const auto press = [&] {
        model->clearNotice();
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
        return model->notice().value_or("");
    };
    EXPECT_EQ(press(), "Nothing to send yet: open a collection and choose one of its requests.");

    // The address points back at this computer, and the test counts on nothing answering at that
    // port. The send then ends with an error and without any traffic leaving the machine.
    Workspace& api = open("API", { { "Users/list.yml", "http://127.0.0.1:9/users" } });
    select(api, "folder:Users");
    // For a folder the notice names it, while the collection itself and an empty selection share
    // the plainer text.
    EXPECT_EQ(press(), "Nothing to send: \u201CUsers\u201D is a folder. Choose one of its requests in the sidebar.");
    select(api, "collection");
    EXPECT_EQ(press(), "Nothing to send: choose a request in the sidebar.");
    model->setSelection(std::nullopt);
    EXPECT_EQ(press(), "Nothing to send: choose a request in the sidebar.");

    select(api, "request:Users/list.yml");
    // The spy has to be in place before the key press, or a send that fails quickly could finish
    // unseen and the wait would run out.
    QSignalSpy finished(&model->runState("Users/list.yml", api), &RunState::finished);
    EXPECT_EQ(press(), "");
    // Runs the event loop until the signal comes, for at most 20 seconds. It returns as soon as
    // the run is finished, so the long limit costs time only when something is wrong.
    EXPECT_TRUE(finished.wait(20000));
    EXPECT_TRUE(model->runState("Users/list.yml", api).error.has_value());

    // The history in the window, with no entry of it or its one entry shown: the request chosen
    // in the collections is not on screen, so Send is off and nothing goes out.
    QAction* send = window->findChild<QAction*>(QStringLiteral("send"));
    model->setSidebarMode(SidebarMode::history);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(press(), "Nothing to send: the history shows no request. Choose one in Collections (Ctrl+1).");
    // The failed send was recorded too, so the history holds exactly one entry. This has to be an
    // ASSERT because the next line takes the first entry of the list.
    ASSERT_EQ(model->history().entries.size(), 1u);
    model->setHistorySelection(model->history().entries.front().id);
    EXPECT_EQ(press(), "Nothing to send: this is a past send. Open Request brings it back to send it again.");
    EXPECT_FALSE(model->runState("Users/list.yml", api).running);
    // The count is still one after two more presses, which shows that neither of them sent
    // anything. A send would have added a second entry, just as the failed one added the first.
    EXPECT_EQ(model->history().entries.size(), 1u);

    model->setSidebarMode(SidebarMode::collections);
    // Nothing is selected again here: the request chosen before the switch to the history is still
    // chosen, and showing the collections is enough to turn Send back on.
    EXPECT_TRUE(send->isEnabled());
}

// Help ▸ Vellumbry Help opens the help page in the browser; where no browser could be started,
// the window says so and offers the address, rather than leaving a line on the terminal.
TEST_F(Menus, theHelpItemOpensTheHelpPageOrSaysInTheWindowThatNoBrowserCould)
{
    const std::string page = MainMenus::supportPage;
    item("Help", QStringLiteral("Vellumbry Help"))->trigger();
    // Comparing the whole list shows that the page was opened exactly once and that nothing else
    // was opened with it.
    EXPECT_EQ(harness.desktop->opened, std::vector { page });
    EXPECT_FALSE(model->alert().has_value());

    // From here on the harness's desktop acts as if no browser could be started, so the same menu
    // item takes the failure path.
    harness.desktop->hasBrowser = false;
    item("Help", QStringLiteral("Vellumbry Help"))->trigger();
    // The checks below read through the optional alert, so the test has to stop here if there is
    // none.
    ASSERT_TRUE(model->alert().has_value());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t open Vellumbry Help");
    // Only the start of the message is pinned, up to the address and the full stop after it. The
    // wording that follows can change without breaking this test.
    EXPECT_TRUE(model->alert()->message.starts_with("No web browser could be started to show " + page + ". "))
        << model->alert()->message;
    ASSERT_TRUE(model->alert()->action.has_value());
    EXPECT_EQ(model->alert()->action->title, "Copy Address");
    // Passing true answers with the alert's action instead of just dismissing it. The address then
    // lands in the harness's list of copied texts, and the alert is gone from the model.
    model->answerAlert(true);
    EXPECT_EQ(harness.desktop->copied, std::vector { page });
    EXPECT_FALSE(model->alert().has_value());
}

TEST_F(Menus, theSendTitleSaysWhatTheCommandDoesNow)
{
    using MCP = MCPSession::Status;
    using Socket = SocketSession::Status;
    // The two states are optional because a session exists only for its own kind of request. For
    // plain HTTP and GraphQL both are left empty, and so is the kind when nothing is selected.
    struct Case {
        std::optional<RequestKind> kind;
        std::optional<MCP> mcp;
        bool tool;
        std::optional<Socket> socket;
        std::string title;
    };
    // The title names what the command would do next. A WebSocket that is still connecting can
    // already be dropped, so it says "Disconnect", whereas an MCP session that is connecting still
    // says "Connect". "Call Tool" needs both a connected session and a chosen tool: connected
    // without a tool stays "Connect".
    const std::vector<Case> cases {
        { std::nullopt, {}, false, {}, "Send" },
        { RequestKind::http, {}, false, {}, "Send" },
        { RequestKind::graphql, {}, false, {}, "Send" },
        { RequestKind::websocket, {}, false, Socket::idle, "Connect" },
        { RequestKind::websocket, {}, false, Socket::connecting, "Disconnect" },
        { RequestKind::websocket, {}, false, Socket::open, "Disconnect" },
        { RequestKind::websocket, {}, false, Socket::closed, "Connect" },
        { RequestKind::mcp, MCP::idle, true, {}, "Connect" },
        { RequestKind::mcp, MCP::connecting, true, {}, "Connect" },
        { RequestKind::mcp, MCP::connected, false, {}, "Connect" },
        { RequestKind::mcp, MCP::connected, true, {}, "Call Tool" },
    };
    for (const Case& example : cases)
        EXPECT_EQ(sendTitle(example.kind, example.mcp, example.tool, example.socket), example.title);
}

TEST_F(Menus, convertingIsOfferedOnlyForAReadOnlyCollection)
{
    Workspace& api = open("API", { { "a.yml", "https://a.test" } });
    // Comparing the count with one, instead of asking whether the title is there, also catches the
    // item being added twice as the menu is updated again and again.
    const auto offered = [&] {
        const Titles file = titles("File");
        return std::count(file.begin(), file.end(), "Convert to OpenCollection YAML\u2026") == 1;
    };
    EXPECT_FALSE(offered());

    // The path is joined to the macro by the compiler, so VELLUMBRY_FIXTURES must expand to a
    // string literal. The folder opens as the second workspace, next to "API", and serves as the
    // read-only collection.
    model->openFolder(VELLUMBRY_FIXTURES "/collections/bru");
    ASSERT_EQ(model->workspaces().size(), 2u);
    select(*model->workspaces()[1], "collection");
    const Titles file = titles("File");
    const auto convert = std::find(file.begin(), file.end(), "Convert to OpenCollection YAML\u2026");
    // Stops the test when the item is missing, because the next line steps back from this position
    // and reads the title before it.
    ASSERT_NE(convert, file.end());
    // Since titles() lists separators too, finding "Import" directly in front shows that the two
    // items share a group.
    EXPECT_EQ(*(convert - 1), "Import");

    // The read-only collection is still open at this point. The item goes away because the
    // selection moved, so it follows the selected collection and not the set of open ones.
    select(api, "collection");
    EXPECT_FALSE(offered());
}

TEST_F(Menus, theLayoutItemFlipsTheResponseSideAndRemembersIt)
{
    // The action is looked up once and kept, because its text changes on the first trigger and a
    // second lookup by the old title would find nothing.
    QAction* layout = item("View", QStringLiteral("Response Below"));
    layout->trigger();
    EXPECT_TRUE(model->prefs().responseBelow());
    EXPECT_EQ(layout->text(), QStringLiteral("Response on the Right"));
    // Reads the settings file afresh, so this shows the choice was written out and not just held
    // in memory. The fallback is the opposite of the expected value, here and below: a missing key
    // would give false where true is expected, and true where false is expected, so it can't pass
    // unnoticed.
    EXPECT_TRUE(Settings(harness.settingsFile()).boolValue(QStringLiteral("responseBelow"), false));
    layout->trigger();
    EXPECT_EQ(layout->text(), QStringLiteral("Response Below"));
    EXPECT_FALSE(Settings(harness.settingsFile()).boolValue(QStringLiteral("responseBelow"), true));
}

TEST(MenuRules, theLayoutItemFollowsTheLayoutOnScreen)
{
    // The title offers the layout that is not on screen. With the response beside the request and
    // room for it, the item reads "Response Below". With no room the response is below even when
    // responseBelow is false, so the item reads "Response on the Right" and is disabled.
    struct Case {
        bool responseBelow;
        bool besideFits;
        std::string title;
        bool enabled;
    };
    // Where the window has no room for the response on the right it is below whatever was chosen,
    // and the item offers nothing.
    for (const Case& expected :
        std::vector<Case> { { false, true, "Response Below", true }, { true, true, "Response on the Right", true },
            { false, false, "Response on the Right", false }, { true, false, "Response on the Right", false } }) {
        MenuState state;
        state.responseBelow = expected.responseBelow;
        state.responseBesideFits = expected.besideFits;
        // The two inputs are streamed as 0 or 1, so a failure shows which row of the table it came
        // from.
        EXPECT_EQ(responseLayoutTitle(state), expected.title) << expected.responseBelow << expected.besideFits;
        EXPECT_EQ(canSwitchResponseLayout(state), expected.enabled) << expected.responseBelow << expected.besideFits;
    }
}

TEST_F(Menus, itemsAskForTheirSheetsAndSidebarLists)
{
    Workspace& api = open("API", { { "a.yml", "https://a.test" } });
    select(api, "request:a.yml");
    struct Case {
        QString menu;
        QString title;
        std::string sheet;
    };
    // The expected ids carry what the sheet is about: the collection's id, or the selected request
    // for a rename. The id for the collection's settings ends in a hyphen with nothing after it.
    // "curl" is listed twice because two menus lead to the same sheet.
    const std::vector<Case> cases {
        { "Request", "Environments\u2026", "env-" + api.id().text() },
        { "Request", "Collection Settings\u2026", "defaults-" + api.id().text() + "-" },
        { "Request", "Rename\u2026", "rename-request:a.yml" },
        { "Request", "Paste cURL as New Request\u2026", "curl" },
        { "Import", "cURL\u2026", "curl" },
        { "Help", "Moving from Paw\u2026", "guide" },
        { "Help", "MCP Requests\u2026", "mcp-guide" },
        { "Help", "Script API", "script-api" },
        { "Help", "Acknowledgements", "acknowledgements" },
    };
    for (const Case& example : cases) {
        // Clears the sheet before each trigger. Two rows in a row expect "curl", so a sheet left
        // over from the first would let the second pass even if its item did nothing.
        model->setSheet(std::nullopt);
        item(example.menu, example.title)->trigger();
        // An item that opened no sheet ends the test here, before the id is read through an empty
        // optional.
        ASSERT_TRUE(model->sheet()) << example.title.toStdString();
        EXPECT_EQ(model->sheet()->id(), example.sheet);
    }
    model->setSheet(std::nullopt);

    // Counts real changes of mode. Of the three triggers below, the first goes to the history, the
    // second asks for what is already shown and must stay silent, and the third goes back, which
    // makes two signals.
    QSignalSpy modes(model.get(), &AppModel::sidebarModeChanged);
    item("View", "History")->trigger();
    EXPECT_EQ(model->sidebarMode(), SidebarMode::history);
    item("View", "History")->trigger();
    item("View", "Collections")->trigger();
    EXPECT_EQ(modes.count(), 2);
}

TEST_F(Menus, editDeleteDeletesInTheFocusedFieldOrTheFocusedList)
{
    Workspace& api = open("API", { { "a.yml", "https://a.test" }, { "b.yml", "https://b.test" } });
    // The tree and the field are children of the window, which deletes them. They need a real,
    // active window around them because Edit ▸ Delete depends on which widget has the focus.
    auto* tree = new CollectionTree(*model, window.get());
    auto* field = new QLineEdit(QStringLiteral("abcdef"), window.get());
    tree->show();
    field->show();
    QApplication::setActiveWindow(window.get());
    select(api, "request:a.yml");

    // In a field it deletes the selected text, and no request.
    field->setFocus();
    // Selects two characters from index 1, the "bc" of "abcdef", so deleting them leaves "adef".
    field->setSelection(1, 2);
    item("Edit", QStringLiteral("Delete"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("adef"));
    // The request "a.yml" is selected in the model all along, so this file would be gone if the
    // item looked at the selection before the focus.
    EXPECT_TRUE(std::filesystem::exists(api.root() / "a.yml"));

    // In the tree it moves the selected request to the Trash.
    tree->setFocus();
    // The same item again, and only the focus has changed since the last trigger.
    item("Edit", QStringLiteral("Delete"))->trigger();
    EXPECT_FALSE(std::filesystem::exists(api.root() / "a.yml"));
    EXPECT_TRUE(std::filesystem::exists(api.root() / "b.yml"));
    // The file is moved and not erased: it can be found again under the trash folder's "files"
    // directory. The neighbouring "b.yml" stays where it was.
    EXPECT_TRUE(std::filesystem::is_regular_file(harness.trashFolder() / "files" / "a.yml"));
}

TEST_F(Menus, editItemsAreOfferedOnlyWhereTheFocusedWidgetCanDoThem)
{
    using enum EditCommand;
    // offered() walks this list in order, so the expected lists below must keep the same order to
    // compare equal.
    const std::vector<EditCommand> all { undo, redo, cut, copy, paste, selectAll, remove };
    // The widget is passed in directly, so the fields and lists below need neither a window nor
    // the real keyboard focus.
    const auto offered = [&](const QWidget* focused) {
        std::vector<EditCommand> can;
        for (const EditCommand command : all) {
            if (canDo(command, focused))
                can.push_back(command);
        }
        return can;
    };
    using Commands = std::vector<EditCommand>;
    // With no widget focused nothing can be done, and canDo() has to accept a null pointer to say
    // so.
    EXPECT_EQ(offered(nullptr), Commands {});

    QLineEdit field(QStringLiteral("abc"));
    // Text given to the constructor is not an edit, so there is nothing to undo, and without a
    // selection there is nothing to cut, copy or delete.
    EXPECT_EQ(offered(&field), (Commands { paste, selectAll }));
    field.setSelection(0, 1);
    EXPECT_EQ(offered(&field), (Commands { cut, copy, paste, selectAll, remove }));
    // The new letter replaces the selected "a", giving "xbc". That leaves one edit to undo and no
    // selection, so cut, copy and delete drop out again.
    field.insert(QStringLiteral("x"));
    EXPECT_EQ(offered(&field), (Commands { undo, paste, selectAll }));
    field.selectAll();
    field.setReadOnly(true);
    // The earlier edit and the selection are both still there, but a read-only field offers only
    // what leaves its text alone.
    EXPECT_EQ(offered(&field), (Commands { copy, selectAll }));
    field.setReadOnly(false);
    field.setEchoMode(QLineEdit::Password);
    // With the selection kept, delete is offered again, but cut and copy are not, since both would
    // put the hidden text on the clipboard.
    EXPECT_EQ(offered(&field), (Commands { undo, paste, selectAll, remove })) << "a password is never copied";

    QPlainTextEdit empty;
    // An empty editor has nothing to select, so select all is missing here although the line edit
    // with text in it offered it.
    EXPECT_EQ(offered(&empty), (Commands { paste }));

    // A list offers only what it has a command for: the tree deletes its choice and nothing more.
    open("API", { { "a.yml", "https://a.test" } });
    CollectionTree tree(*model);
    EXPECT_EQ(offered(&tree), (Commands { remove }));
    QListView many;
    // A QListView takes a single row by default. This mode allows several, which is what gives
    // select all a meaning.
    many.setSelectionMode(QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(offered(&many), (Commands { selectAll }));
}

TEST_F(Menus, editItemsFollowTheFocusedFieldAndNeverCallWhatTheFocusLacks)
{
    open("API", { { "a.yml", "https://a.test" } });
    auto* tree = new CollectionTree(*model, window.get());
    auto* field = new QLineEdit(QStringLiteral("abc"), window.get());
    tree->show();
    field->show();
    QApplication::setActiveWindow(window.get());

    field->setFocus();
    EXPECT_FALSE(enabled("Edit", QStringLiteral("Copy")));
    field->selectAll();
    // The focus does not move between the two checks, so the item can't rely on being updated only
    // when the focus changes.
    EXPECT_TRUE(enabled("Edit", QStringLiteral("Copy"))) << "a selection made after the focus came counts";
    tree->setFocus();
    EXPECT_FALSE(enabled("Edit", QStringLiteral("Undo")));

    // Whatever the items are asked, nothing reaches the tree that it cannot do.
    QStringList warnings;
    // A Qt message handler is a plain function pointer, so the lambda can't capture the local
    // list. This static pointer carries it in instead and must be set before the handler is
    // installed.
    static QStringList* caught = nullptr;
    caught = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { caught->push_back(message); });
    // Calls perform() directly and so gets past the disabled menu items, which would never let
    // these commands through. Qt logs a warning when a slot is invoked by name on an object that
    // lacks it, and that is how such a call would show up here.
    for (const EditCommand command : { EditCommand::undo, EditCommand::redo, EditCommand::cut, EditCommand::paste })
        perform(command, tree);
    // The old handler goes back before the list it wrote to is destroyed, or a later message would
    // be written through a dangling pointer.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(Menus, theAppListAndUpdateItemsWorkOnceTheirAreasRegisteredThem)
{
    // The first window was made before either hook was set, so both items are present but
    // disabled.
    EXPECT_FALSE(enabled("Help", QStringLiteral("Check for Updates\u2026")));
    EXPECT_FALSE(enabled("Help", QStringLiteral("More Apps\u2026")));

    int checks = 0;
    int lists = 0;
    // The hooks hold references to the two counters, so they must not be called once this test has
    // returned.
    views.checkForUpdates = [&](const ViewContext&) { ++checks; };
    views.showAppList = [&](const ViewContext&) { ++lists; };
    // Makes a new window now that the hooks are set. The lookups below then find its items, not
    // those of the window made in SetUp().
    makeWindow();
    item("Help", QStringLiteral("Check for Updates\u2026"))->trigger();
    item("Help", QStringLiteral("More Apps\u2026"))->trigger();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(lists, 1);
}

TEST(StandardMenus, chooseEnglishOrSpanishFromThePreferredLanguages)
{
    struct Case {
        QStringList preferred;
        QString language;
    };
    // The first preferred language that is English or Spanish wins, with region and separator
    // ignored: "es-MX" and "es_ES" both count as "es". For "de" then "es" the German is passed
    // over and the result is "es". With neither in the list, or with an empty list, it is English.
    const std::vector<Case> cases {
        { {}, "en" },
        { { "de-DE", "fr" }, "en" },
        { { "es-MX", "en-US" }, "es" },
        { { "es_ES" }, "es" },
        { { "de", "es" }, "es" },
        { { "en-GB", "es" }, "en" },
    };
    for (const Case& example : cases)
        EXPECT_EQ(tessaline::menuHelpLanguage(example.preferred), example.language)
            << example.preferred.join(',').toStdString();
    // An app with translations of its own: the menus follow the app's language the user prefers.
    struct AppCase {
        QStringList app;
        QStringList preferred;
        QString language;
    };
    // First the app's own language is settled, then the menus follow it. An app with "fr" and "es"
    // runs in French for someone who prefers "fr-CA", and as the menus have no French they turn to
    // English, not on to "es". When no preference matches, the app's first language counts: "es",
    // "en" with "de" gives "es".
    const std::vector<AppCase> appCases {
        { { "en" }, { "es-MX", "en" }, "en" },
        { { "en", "es" }, { "es-MX", "en" }, "es" },
        { { "en", "es" }, { "de", "es_ES" }, "es" },
        { { "fr", "es" }, { "fr-CA", "es" }, "en" },
        { { "en", "es" }, { "de" }, "en" },
        { { "es", "en" }, { "de" }, "es" },
    };
    for (const AppCase& example : appCases)
        EXPECT_EQ(tessaline::menuHelpLanguage(example.app, example.preferred), example.language)
            << example.app.join(',').toStdString() << " / " << example.preferred.join(',').toStdString();
    // The language is passed in, so the result does not depend on the computer the test runs on.
    // Spanish puts the app's name last, so the title can't be built by adding a word after the
    // name.
    EXPECT_EQ(tessaline::menuHelpTitle(QStringLiteral("Vellumbry"), QStringLiteral("es")),
        QStringLiteral("Ayuda de Vellumbry"));
    EXPECT_EQ(tessaline::closeWindowTitle(QStringLiteral("es")), QStringLiteral("Cerrar ventana"));
}

TEST(StandardMenus, withoutHelpTheHelpMenuIsLeftAsItIs)
{
    QMenu file;
    QAction* save = file.addAction(QStringLiteral("Save"));
    QMenu help;
    help.addAction(QStringLiteral("About"));
    bool extraAdded = false;
    // The missing second argument means there is no help to offer. The callback would add further
    // items to the Help menu, and the flag shows that it is not even called in that case.
    tessaline::Tessaline(
        tessaline::CloseWindowAction::keyWindow(), std::nullopt, [&](QMenu&) { extraAdded = true; },
        QStringLiteral("en"))
        .addTo(file, save, help, &file);
    // Close Window and Save, and nothing else. Close Window comes out at index 0 because the saved
    // action was passed as the place to insert before.
    ASSERT_EQ(file.actions().size(), 2);
    EXPECT_EQ(file.actions()[0]->text(), QStringLiteral("Close Window"));
    EXPECT_EQ(help.actions().size(), 1);
    EXPECT_FALSE(extraAdded);
}

} // namespace vellumbry::app::testing
