/*
 * Checks how the collection tree and the application model keep in step, by driving one side and
 * reading the other. A typical test opens workspaces through the fixture, builds the tree over the
 * model, then either calls the model or sends keys and clicks, and compares rows, selection, open
 * folders and files on disk. The workspace, the tree's rows and the Qt selection are separate
 * records of the same state, so many checks read two of them after one action. The helpers that
 * read rows go through the tree pointer, so makeTree has to run before them.
 */
#include "SidebarFixture.h"

#include "shell/sidebar/CollectionHeader.h"
#include "shell/sidebar/CollectionTree.h"
#include "shell/sidebar/CollectionTreeModel.h"
#include "shell/sidebar/CollectionsList.h"

#include "widgets/PlainText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <fstream>

namespace vellumbry::app::testing {
namespace {

using RowKind = CollectionTreeModel::RowKind;

// The window owns the tree and the field as child widgets, so the two raw pointers are valid from
// makeTree until the window is destroyed. They are null before that.
struct CollectionTreeTests : SidebarFixture {
    std::unique_ptr<QWidget> window;
    CollectionTree* tree = nullptr;
    QLineEdit* field = nullptr;

    // Builds a window with the tree above a line edit, which gives tests a second widget that can
    // hold the focus. It returns void because the ASSERT inside returns early, which GoogleTest
    // allows only in a void function.
    void makeTree()
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        tree = new CollectionTree(*model, window.get());
        field = new QLineEdit(window.get());
        layout->addWidget(tree);
        layout->addWidget(field);
        window->resize(300, 700);
        window->show();
        // A widget reports focus only while its window is the active one, so the window is
        // activated before the tree asks for the focus.
        QApplication::setActiveWindow(window.get());
        tree->setFocus();
        // Showing and focusing may finish only after events are processed. Waiting here means that
        // keys sent later find a focus widget.
        ASSERT_TRUE(waitFor([&] { return tree->isVisible() && tree->hasFocus(); }));
    }

    // Dereferences the tree, so it needs makeTree first. The same goes for outline and row, which
    // are built on it.
    CollectionTreeModel& rows() const { return tree->rows(); }

    // The rows under an index, depth first, as "name" indented by two spaces a level, with
    // collapsed folders' rows left out when `visibleOnly`.
    std::vector<std::string> outline(const QModelIndex& parent = {}, int depth = 0, bool visibleOnly = false) const
    {
        // Builds its lines by recursion: a row's own line comes first, then the lines of its
        // children one level deeper. A row without children adds only itself, which ends the
        // recursion.
        std::vector<std::string> lines;
        for (int row = 0; row < rows().rowCount(parent); ++row) {
            const QModelIndex index = rows().index(row, 0, parent);
            QString line = QString(depth * 2, ' ') + index.data().toString();
            // Rows with a badge read "badge name", so a GET request at depth 1 gives "  GET
            // Lower". A folder has an empty badge and keeps the plain name.
            if (const QString badge = index.data(CollectionTreeModel::BadgeRole).toString(); !badge.isEmpty())
                line = QString(depth * 2, ' ') + badge + " " + index.data().toString();
            lines.push_back(line.toStdString());
            // The row is already in the list here, so a collapsed folder still shows and only its
            // children are skipped. Depth 0 is exempt, which means a collection's rows are gone
            // through whatever its own state.
            if (visibleOnly && depth > 0 && !tree->isExpanded(index))
                continue;
            const auto nested = outline(index, depth + 1, visibleOnly);
            lines.insert(lines.end(), nested.begin(), nested.end());
        }
        return lines;
    }

    QModelIndex row(const Workspace& workspace, const std::string& item) const
    {
        // Looks a row up by workspace and item key, for example "request:Query.yml" or
        // "folder:Users". An item the tree doesn't hold gives an invalid index, which the rename
        // and delete tests rely on. Tests look rows up again after a change because a plain index
        // is not kept up to date.
        return rows().indexOf(Selection { workspace.id(), item });
    }

    // What the key sets off is done when this returns, calls it queued included.
    void press(int key)
    {
        // The key goes to whichever widget has the focus, not to the tree as such, so a test that
        // moved the focus must give it back first.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        ASSERT_TRUE(waitForPostedEvents());
    }
};

// The shared sample: a folder holding a nested folder, an empty folder and two requests, followed
// by four top-level requests of different kinds. Tests depend on the top-level order Users, Query,
// Chat, Tools, Lower, that is rows 0 to 4, so a new item belongs at the end or those tests need
// new numbers.
std::vector<CollectionItem> shopItems()
{
    return {
        CollectionItem(folder("Users", "Users",
            { CollectionItem(folder("Users/Admins", "Admins",
                  { CollectionItem(request("Users/Admins/Grant.yml", "Grant", RequestKind::http, "PUT")) })),
                CollectionItem(folder("Users/Empty", "Empty")), CollectionItem(request("Users/List.yml", "List users")),
                CollectionItem(request("Users/Create.yml", "Create user", RequestKind::http, "POST")) })),
        CollectionItem(request("Query.yml", "Query", RequestKind::graphql, "GET")),
        CollectionItem(request("Chat.yml", "Chat", RequestKind::websocket)),
        CollectionItem(request("Tools.yml", "Tools", RequestKind::mcp)),
        CollectionItem(request("Lower.yml", "Lower")),
    };
}

TEST_F(CollectionTreeTests, oneSectionPerCollectionInTheOrderOpenedWithItsItemsInTheCollectionsOrder)
{
    // Held by reference, since the edit below has to reach the workspace that the model owns.
    Workspace& shop = open("Shop", shopItems());
    open("Blog", { CollectionItem(request("Posts.yml", "Posts", RequestKind::http, "DELETE")) });
    // Methods are written upper-cased; one in lower case comes from an edit.
    APIRequest lower = *shop.collection().request("Lower.yml");
    // The badge and the spoken text treat this method differently: the outline expects "GET
    // Lower", while the accessible text expects "get request, Lower" with the method as stored.
    lower.method = "get";
    model->updateRequest(lower, shop);
    makeTree();

    // The nested rows appear although no folder was opened, because outline walks the model and
    // ignores expansion by default. The badge depends on the kind before the method: Query carries
    // the method GET but shows GQL.
    EXPECT_EQ(outline(),
        (std::vector<std::string> { "Shop", "  Users", "    Admins", "      PUT Grant", "    Empty",
            "    GET List users", "    POST Create user", "  GQL Query", "  WS Chat", "  MCP Tools", "  GET Lower",
            "Blog", "  DELETE Posts" }));
    // The headers cannot be chosen; folders and requests can.
    const QModelIndex header = rows().index(0, 0);
    EXPECT_EQ(rows().kind(header), RowKind::collection);
    EXPECT_FALSE(rows().flags(header) & Qt::ItemIsSelectable);
    EXPECT_TRUE(rows().flags(rows().index(0, 0, header)) & Qt::ItemIsSelectable);
    EXPECT_EQ(row(*model->workspaces()[0], "request:Lower.yml").data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("get request, Lower"));
    EXPECT_EQ(row(*model->workspaces()[0], "folder:Users").data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("Folder, Users"));
    // Every section stays open, with its header laid over its row.
    EXPECT_TRUE(tree->isExpanded(header));
    // Fatal on purpose, as the next lines dereference the header.
    ASSERT_NE(tree->header(model->workspaces()[0]->id()), nullptr);
    EXPECT_EQ(tree->header(model->workspaces()[0]->id())->name(), QStringLiteral("Shop"));
    // The window is already shown, so the badge isn't invisible merely for want of a visible
    // window. The read-only test checks the opposite case.
    EXPECT_FALSE(tree->header(model->workspaces()[0]->id())->badge()->isVisible());
}

TEST_F(CollectionTreeTests, readOnlyCollectionsCarryTheirBadgeWithItsToolTip)
{
    openFixture("bru");
    openFixture("single-file");
    makeTree();
    // Pairs each workspace with its badge by position, which works because the model lists
    // workspaces in the order they were opened: "bru" first, then "single-file".
    const struct {
        const Workspace& workspace;
        QString badge;
    } cases[] = { { *model->workspaces()[0], QStringLiteral(".bru") },
        { *model->workspaces()[1], QStringLiteral("bundle") } };
    for (const auto& c : cases) {
        const CollectionHeader* header = tree->header(c.workspace.id());
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(header->badge()->isVisible());
        EXPECT_EQ(header->badge()->text(), c.badge);
        EXPECT_EQ(header->badge()->toolTip(),
            plainToolTip(QStringLiteral("Read only until it\u2019s converted to OpenCollection YAML files")));
        // The button's spoken name includes the collection's name, so that the buttons of several
        // headers can be told apart without seeing them.
        EXPECT_EQ(header->actionsButton()->accessibleName(),
            QStringLiteral("Collection actions for ") + QString::fromStdString(c.workspace.collection().name));
    }
}

// Covers two kinds of unreadable file: a request inside a good collection, and the root file of a
// collection. Both have to end up as rows, and repairing the first must not disturb the second.
TEST_F(CollectionTreeTests, filesThatDidNotReadAreListedUnderTheItemsEveryTimeAndChosenToSeeWhy)
{
    Workspace& shop = open("Shop", { CollectionItem(request("List.yml", "List users")) });
    const auto root = harness.home / "collections" / "Shop";
    writeFileAtomically(
        root / "Ping.yml", "info:\n  name: Ping\n<<<<<<< HEAD\n  seq: 1\n=======\n  seq: 2\n>>>>>>> other\n");
    const auto broken = harness.home / "collections" / "Broken";
    std::filesystem::create_directories(broken);
    // The bracket is never closed, so this isn't valid YAML and the collection's own root file
    // can't be read.
    writeFileAtomically(broken / "opencollection.yml", "info: [unclosed\n");
    // The file was written after the workspace was opened, so the model learns of it through a
    // reload.
    model->reload(shop);
    model->openFolder(broken);
    model->answerAlert(false);
    makeTree();

    // Problem rows show the bare file name with no badge. Ping.yml therefore comes after the
    // request that could be read, and Broken still has a section though its only row is the
    // problem.
    EXPECT_EQ(outline(),
        (std::vector<std::string> { "Shop", "  GET List users", "  Ping.yml", "Broken", "  opencollection.yml" }));
    // Reached by position, the second row of the first section, because a problem row isn't
    // addressed here by a request or folder key.
    const QModelIndex ping = rows().index(1, 0, rows().index(0, 0));
    EXPECT_EQ(rows().kind(ping), RowKind::problem);
    // Chosen, it shows its file, line and reason in the detail area.
    EXPECT_TRUE(rows().flags(ping) & Qt::ItemIsSelectable);
    // The selection is optional, so its presence is asserted before the following lines look
    // inside.
    ASSERT_TRUE(rows().selection(ping));
    EXPECT_EQ(rows().selection(ping)->problem(), "Ping.yml: unresolved merge conflict (<<<<<<< at line 3)");
    EXPECT_EQ(ping.data(Qt::ToolTipRole).toString(),
        QStringLiteral("Ping.yml: unresolved merge conflict (<<<<<<< at line 3)"));
    EXPECT_EQ(ping.data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("Couldn\u2019t read Ping.yml: unresolved merge conflict (<<<<<<< at line 3)"));

    // Mended, the file is a request again.
    writeFileAtomically(root / "Ping.yml", "info:\n  name: Ping\n  seq: 2\nhttp:\n  url: /ping\n");
    model->reload(shop);
    // Ping moves from problem row to request row and gains the badge GET, though the file names no
    // method. Broken was not reloaded and keeps its problem row.
    EXPECT_EQ(outline(),
        (std::vector<std::string> { "Shop", "  GET List users", "  GET Ping", "Broken", "  opencollection.yml" }));
}

TEST_F(CollectionTreeTests, openingAndClosingCollectionsAddsAndRemovesSectionsAndTheEmptyState)
{
    // This test builds the whole list widget, which has its own tree, and doesn't call makeTree.
    // The fixture's tree stays null, so rows are read through list.tree().
    CollectionsList list(*model);
    list.show();
    EXPECT_EQ(list.currentWidget(), list.emptyState());
    EXPECT_TRUE(list.emptyState()->findChild<QPushButton*>(QStringLiteral("openCollectionFolder")));
    ASSERT_NE(list.emptyState()->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(list.emptyState()->findChild<QLabel*>()->text(), QStringLiteral("No collection open"));

    Workspace& shop = open("Shop", shopItems());
    // Checked straight after opening, with no wait: the switch from the empty page to the tree has
    // to be done by the time open returns.
    EXPECT_EQ(list.currentWidget(), &list.tree());
    EXPECT_EQ(list.tree().rows().rowCount(), 1);
    model->closeWorkspace(shop);
    EXPECT_EQ(list.tree().rows().rowCount(), 0);
    EXPECT_EQ(list.currentWidget(), list.emptyState());

    // The button asks for a folder.
    list.emptyState()->findChild<QPushButton*>(QStringLiteral("openCollectionFolder"))->click();
    // The test's dialogs record each folder panel asked for, so one click must leave exactly one
    // entry.
    EXPECT_EQ(harness.dialogs->panels.size(), 1u);
}

TEST_F(CollectionTreeTests, expansionFollowsTheWorkspaceAndTheWorkspaceFollowsTheTree)
{
    Workspace& shop = open("Shop", shopItems());
    Workspace& copy = open("Copy", shopItems());
    // Choosing an item opens the folders above it, so the selection is dropped before the tree is
    // built. Otherwise Users might not start closed.
    model->setSelection(std::nullopt);
    makeTree();
    const QModelIndex users = row(shop, "folder:Users");
    EXPECT_FALSE(tree->isExpanded(users));

    // Open folders are stored as plain paths, without the "folder:" prefix that selections use.
    shop.setExpanded({ "Users", "Users/Admins" });
    EXPECT_TRUE(tree->isExpanded(users));
    EXPECT_TRUE(tree->isExpanded(row(shop, "folder:Users/Admins")));
    EXPECT_FALSE(tree->isExpanded(row(copy, "folder:Users"))) << "each collection has its own open folders";

    tree->collapse(users);
    // Closing Users removes only its own path. Users/Admins stays recorded as open even though its
    // parent now hides it.
    EXPECT_EQ(shop.expanded(), (std::set<std::string> { "Users/Admins" }));
    tree->expand(row(copy, "folder:Users/Empty"));
    EXPECT_EQ(copy.expanded(), (std::set<std::string> { "Users/Empty" }));
    EXPECT_EQ(rows().rowCount(row(copy, "folder:Users/Empty")), 0) << "an empty folder opens onto nothing";
    // Its disclosure mark closes and opens it like any other.
    tree->expand(row(copy, "folder:Users"));
    // Empty was opened just above, so the first click has to close it and the second opens it
    // again. The order false, true depends on that starting state. Its parent was opened as well,
    // since a row inside a closed folder has no rectangle to click.
    for (const bool open : { false, true }) {
        const QModelIndex empty = row(copy, "folder:Users/Empty");
        const QRect rowRect = tree->visualRect(empty);
        // The row's rectangle starts to the right of its indentation, so half an indentation
        // further left is the middle of its disclosure mark. With an indentation of 20 the click
        // lands 10 pixels left of the row.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
            QPoint(rowRect.left() - tree->indentation() / 2, rowRect.center().y()));
        // The result is left unused: if the wait runs out, the two checks below tell whether the
        // tree or the workspace failed to follow.
        waitFor([&] { return tree->isExpanded(empty) == open && copy.expanded().contains("Users/Empty") == open; });
        EXPECT_EQ(tree->isExpanded(empty), open);
        EXPECT_EQ(copy.expanded().contains("Users/Empty"), open);
    }

    // A folder made by the model shows open at once.
    model->newFolder(&shop, std::string("Users"));
    // Users was collapsed earlier in this test, so the new folder can only be seen if its parent
    // is opened again along with it.
    waitFor([&] { return tree->isExpanded(users) && tree->isExpanded(row(shop, "folder:Users/New Folder")); });
    EXPECT_TRUE(tree->isExpanded(users));
    EXPECT_TRUE(tree->isExpanded(row(shop, "folder:Users/New Folder")));
}

// Both collections hold the same items under the same keys, so only the workspace id in a
// selection tells them apart. A lookup that ignored the id would pass with one collection and fail
// here.
TEST_F(CollectionTreeTests, selectionIsTheModelsBothWaysAndKeptApartBetweenCollections)
{
    Workspace& shop = open("Shop", shopItems());
    Workspace& copy = open("Copy", shopItems());
    makeTree();

    // From the tree to the model: moving the current row is enough to set the model's selection.
    tree->setCurrentIndex(row(copy, "request:Query.yml"));
    EXPECT_EQ(model->selection(), (Selection { copy.id(), "request:Query.yml" }));
    EXPECT_FALSE(tree->selectionModel()->isSelected(row(shop, "request:Query.yml")));

    // Chosen elsewhere (a history entry's "Open Request"): shown, with its folders opened.
    select(shop, "request:Users/Admins/Grant.yml");
    EXPECT_TRUE(tree->selectionModel()->isSelected(row(shop, "request:Users/Admins/Grant.yml")));
    // Exactly one row: the Query row chosen earlier in the other collection has to be let go.
    EXPECT_EQ(tree->selectionModel()->selectedRows().size(), 1);
    // Grant lies two folders deep, so both ancestors are recorded as open, the outer one and the
    // nested one.
    EXPECT_EQ(shop.expanded(), (std::set<std::string> { "Users", "Users/Admins" }));
    EXPECT_TRUE(tree->isExpanded(row(shop, "folder:Users/Admins")));

    model->setSelection(std::nullopt);
    EXPECT_TRUE(tree->selectionModel()->selectedRows().isEmpty());

    // Clicking a header's name chooses the collection: no row is selected, and new items and the
    // environment menu follow it.
    select(shop, "request:Chat.yml");
    const QRect header = tree->visualRect(rows().headerIndex(copy.id()));
    // The click is sent to the viewport, 24 pixels in from the header row's left edge and halfway
    // down, so the tree itself has to recognise a header row.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, header.topLeft() + QPoint(24, header.height() / 2));
    waitFor([&] { return model->selection() == Selection { copy.id(), "collection" }; });
    EXPECT_EQ(model->selection(), (Selection { copy.id(), "collection" }));
    EXPECT_TRUE(tree->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(model->currentWorkspace(), &copy);
}

// The items in display order are A, B, then C in the second section, with Blog's header between B
// and C. Each key press is checked against the model's selection, so a stop on a header would show
// at once.
TEST_F(CollectionTreeTests, arrowKeysStepOverTheHeaders)
{
    Workspace& shop = open("Shop", { CollectionItem(request("A.yml", "A")), CollectionItem(request("B.yml", "B")) });
    Workspace& blog = open("Blog", { CollectionItem(request("C.yml", "C")) });
    makeTree();
    select(shop, "request:B.yml");
    press(Qt::Key_Down);
    EXPECT_EQ(model->selection(), (Selection { blog.id(), "request:C.yml" }));
    press(Qt::Key_Up);
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:B.yml" }));
    // The first press goes from B to A. The second finds only Shop's header above and has to leave
    // A chosen.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:A.yml" })) << "nothing above the first item";
    // In a plain QTreeView, Left on a row with nothing to collapse moves to its parent, which here
    // would be the header.
    press(Qt::Key_Left);
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:A.yml" }));
    press(Qt::Key_End);
    EXPECT_EQ(model->selection(), (Selection { blog.id(), "request:C.yml" }));
    press(Qt::Key_Home);
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:A.yml" }));

    // With nothing chosen, the keys start from the first item, never from a header.
    for (const int key : { Qt::Key_Home, Qt::Key_Down }) {
        model->setSelection(std::nullopt);
        // Puts the current row on a header explicitly, which is the worst starting point: Down
        // must come to A and not be stuck or stop on the header.
        tree->setCurrentIndex(rows().headerIndex(shop.id()));
        press(key);
        EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:A.yml" })) << key;
    }
}

TEST_F(CollectionTreeTests, anEditThatChangesNothingShownChangesNoRow)
{
    Workspace& shop = open("Shop", shopItems());
    makeTree();
    select(shop, "request:Users/List.yml");
    // The spies are attached after the tree is built and the request chosen, so they count only
    // what the edits below cause.
    QSignalSpy reset(&rows(), &QAbstractItemModel::modelReset);
    QSignalSpy layout(&rows(), &QAbstractItemModel::layoutChanged);
    QSignalSpy removed(&rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&rows(), &QAbstractItemModel::dataChanged);

    APIRequest edited = *shop.collection().request("Users/List.yml");
    // Three updates in a row, as typing a URL would cause. The URL isn't part of what a row shows,
    // so none of them should reach the view.
    for (const char* url : { "https://127.0.0.1/u", "https://127.0.0.1/us", "https://127.0.0.1/use" }) {
        edited.url = url;
        model->updateRequest(edited, shop);
    }
    // Makes sure the edits really arrived in the collection. Without this, a count of zero signals
    // would also pass if the updates had been ignored.
    EXPECT_EQ(shop.collection().request("Users/List.yml")->url, "https://127.0.0.1/use");
    EXPECT_EQ(reset.count() + layout.count() + removed.count() + inserted.count() + changed.count(), 0);

    // A new method redraws that one row.
    edited.method = "PATCH";
    model->updateRequest(edited, shop);
    // Fatal, because the next line reads the first recorded signal. Its first argument is the
    // top-left index of the changed range.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), row(shop, "request:Users/List.yml"));
    EXPECT_EQ(
        row(shop, "request:Users/List.yml").data(CollectionTreeModel::BadgeRole).toString(), QStringLiteral("PATCH"));
    // The row has to be redrawn in place. Removing and inserting it again would look the same but
    // could lose the selection and open folders.
    EXPECT_EQ(reset.count() + removed.count() + inserted.count(), 0);
}

TEST_F(CollectionTreeTests, renamingAndMovingKeepTheSelectionAndTheOtherRows)
{
    Workspace& shop = open("Shop", shopItems());
    makeTree();
    shop.setExpanded({ "Users", "Users/Admins" });
    select(shop, "request:Users/List.yml");
    // A persistent index follows its row through inserts and moves, and becomes invalid if the row
    // is removed or the model is reset. That makes it a test for rows being kept and not rebuilt.
    const QPersistentModelIndex kept = row(shop, "request:Query.yml");

    model->rename(Selection { shop.id(), "request:Users/List.yml" }, "All users");
    // Renaming changes the file's name and with it the request's key, from Users/List.yml to
    // Users/All users.yml. The selection has to be carried over to the new key.
    waitFor([&] { return model->selection() == Selection { shop.id(), "request:Users/All users.yml" }; });
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:Users/All users.yml" }));
    const QModelIndex renamed = row(shop, "request:Users/All users.yml");
    ASSERT_TRUE(renamed.isValid());
    EXPECT_EQ(renamed.data().toString(), QStringLiteral("All users"));
    EXPECT_TRUE(tree->selectionModel()->isSelected(renamed));
    EXPECT_TRUE(kept.isValid()) << "rows around it are left where they are";
    EXPECT_TRUE(tree->isExpanded(row(shop, "folder:Users/Admins")));

    model->rename(Selection { shop.id(), "folder:Users/Admins" }, "Staff");
    // A folder's path is part of the key of everything inside it. The selection, the open state
    // and the key of Grant, now Users/Staff/Grant.yml, all have to change together.
    waitFor([&] { return model->selection() == Selection { shop.id(), "folder:Users/Staff" }; });
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "folder:Users/Staff" }));
    EXPECT_TRUE(tree->selectionModel()->isSelected(row(shop, "folder:Users/Staff")));
    EXPECT_TRUE(tree->isExpanded(row(shop, "folder:Users/Staff")));
    EXPECT_TRUE(row(shop, "request:Users/Staff/Grant.yml").isValid());

    // Moved on disk and reloaded: a reordered collection moves rows, and the selection stays.
    select(shop, "request:Chat.yml");
    APICollection reordered = shop.collection();
    // Swapping positions 1 and 3 turns Users, Query, Chat, Tools, Lower into Users, Tools, Chat,
    // Query, Lower. Tools is then at row 1 and Chat still at row 2, as checked below.
    std::swap(reordered.items[1], reordered.items[3]);
    shop.setCollection(reordered);
    EXPECT_EQ(row(shop, "request:Chat.yml").row(), 2);
    EXPECT_EQ(row(shop, "request:Tools.yml").row(), 1);
    EXPECT_TRUE(tree->selectionModel()->isSelected(row(shop, "request:Chat.yml")));
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:Chat.yml" }));
}

TEST_F(CollectionTreeTests, deleteInTheFocusedTreeMovesTheSelectedItemToTheTrashWithoutAsking)
{
    Workspace& shop = open("Shop", shopItems());
    makeTree();
    model->setSelection(std::nullopt);
    press(Qt::Key_Delete);
    EXPECT_FALSE(std::filesystem::exists(harness.trashFolder() / "files")) << "nothing selected: nothing happens";

    select(shop, "request:Query.yml");
    // The key is sent to the focus widget, so the tree takes the focus before each Delete.
    tree->setFocus();
    press(Qt::Key_Delete);
    EXPECT_FALSE(std::filesystem::exists(shop.root() / "Query.yml"));
    // The file has to sit in the trash with a matching .trashinfo entry, as the freedesktop trash
    // layout keeps the two side by side in "files" and "info".
    EXPECT_TRUE(std::filesystem::is_regular_file(trashed("Query.yml")));
    EXPECT_TRUE(std::filesystem::is_regular_file(harness.trashFolder() / "info" / "Query.yml.trashinfo"));
    EXPECT_FALSE(row(shop, "request:Query.yml").isValid());
    // The deletion can be undone from the trash, so no question may have been put to the user.
    EXPECT_TRUE(harness.dialogs->questions.empty());
    // Its neighbour takes its place, in the model and in the tree.
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:Chat.yml" }));
    EXPECT_TRUE(tree->selectionModel()->isSelected(row(shop, "request:Chat.yml")));

    // A whole folder is one item in the Trash.
    select(shop, "folder:Users");
    tree->setFocus();
    press(Qt::Key_Delete);
    // Grant is found at its old place inside the trashed folder, and the one info entry checked is
    // the folder's own.
    EXPECT_TRUE(std::filesystem::is_regular_file(trashed("Users") / "Admins" / "Grant.yml"));
    EXPECT_TRUE(std::filesystem::is_regular_file(harness.trashFolder() / "info" / "Users.trashinfo"));
    EXPECT_FALSE(std::filesystem::exists(shop.root() / "Users"));
    EXPECT_FALSE(row(shop, "folder:Users").isValid());
    EXPECT_TRUE(harness.dialogs->questions.empty());

    // Edit ▸ Delete reaches the focused tree by the command's name.
    select(shop, "request:Chat.yml");
    // Invoking by name works only if the method is known to Qt's meta-object system, as a slot or
    // an invokable. Renaming it, or dropping that marking, makes this return false and not fail to
    // compile.
    ASSERT_TRUE(QMetaObject::invokeMethod(tree, "deleteSelected"));
    EXPECT_TRUE(std::filesystem::is_regular_file(trashed("Chat.yml")));
}

TEST_F(CollectionTreeTests, deleteWhileTypingInAFieldTrashesNothing)
{
    Workspace& shop = open("Shop", shopItems());
    makeTree();
    // An item is chosen on purpose, so that a Delete reaching the tree would have something to
    // remove.
    select(shop, "request:Query.yml");
    field->setFocus();
    QTest::keyClicks(field, "abc");
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    // Nothing comes of it: what the key set off is done once the calls it queued are.
    ASSERT_TRUE(waitForPostedEvents());
    // Home puts the cursor before the "a", so Delete removes that letter from "abc" and leaves
    // "bc". This shows that the key was used by the field.
    EXPECT_EQ(field->text(), QStringLiteral("bc"));
    EXPECT_TRUE(std::filesystem::exists(shop.root() / "Query.yml"));
    EXPECT_FALSE(std::filesystem::exists(harness.trashFolder() / "files"));
}

TEST_F(CollectionTreeTests, aFailedMoveToTheTrashIsReportedAndTheItemStays)
{
    Workspace& shop = open("Shop", shopItems());
    makeTree();
    // A trash whose "files" is a file, not a folder: nothing can be moved into it.
    std::filesystem::create_directories(harness.trashFolder());
    // The stream is a temporary and closes at the end of this statement, so the blocking file is
    // in place before the key is pressed.
    std::ofstream(harness.trashFolder() / "files") << "not a folder";
    select(shop, "request:Query.yml");
    tree->setFocus();
    press(Qt::Key_Delete);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t move it to the Trash");
    EXPECT_TRUE(std::filesystem::is_regular_file(shop.root() / "Query.yml"));
    EXPECT_TRUE(row(shop, "request:Query.yml").isValid());
    // The row, the file and the selection must all be untouched. Moving the selection to a
    // neighbour is right only after a move that succeeded.
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:Query.yml" }));
}

TEST_F(CollectionTreeTests, readOnlyCollectionsRefuseTheTrashAndOfferToConvert)
{
    Workspace& bru = openFixture("bru");
    makeTree();
    // The request's id is also its path below the collection's root, which is why it serves both
    // in the selection key and in the file check at the end.
    const std::string first = bru.collection().allRequests().front()->id;
    select(bru, "request:" + first);
    tree->setFocus();
    press(Qt::Key_Delete);
    ASSERT_TRUE(model->alert());
    // An alert with an action offers the user a way on, and not only a message to dismiss.
    ASSERT_TRUE(model->alert()->action);
    EXPECT_TRUE(std::filesystem::exists(bru.root() / first));
}

TEST_F(CollectionTreeTests, contextMenusOpenForHeadersAndRowsAndActOnTheirRow)
{
    Workspace& shop = open("Shop", shopItems());
    makeTree();
    select(shop, "request:Query.yml");

    // Query is chosen but the menu is opened for Chat. The copy checked below is Chat's, so the
    // command works on the row of the menu and not on the selection.
    QMenu* menu = tree->openItemMenu(row(shop, "request:Chat.yml"), QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuItems(*menu).front(), (std::pair<std::string, bool> { "Send", false }));
    choose(menu, QStringLiteral("Duplicate"));
    EXPECT_NE(shop.collection().request("Chat Copy.yml"), nullptr);

    // The header's button opens the collection's menu.
    tree->header(shop.id())->actionsButton()->click();
    QMenu* opened = nullptr;
    // The lambda also stores what it finds, so the pointer is ready once the wait ends. The menu
    // is looked up by its object name.
    waitFor([&] { return (opened = tree->findChild<QMenu*>(QStringLiteral("collectionMenu"))); });
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(menuItems(*opened).front().first, "New Request");
    opened->close();
    // The second half looks for a visible menu of the same name. This one must be hidden first, or
    // it could be mistaken for the new one.
    ASSERT_TRUE(waitFor([&] { return !opened->isVisible(); }));

    // A right click anywhere on the header row opens the same menu.
    CollectionHeader* header = tree->header(shop.id());
    const QPoint onName(10, header->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, onName, header->mapToGlobal(onName));
    // Sent to the child widget under the point, if there is one, as a real click would be. Qt
    // passes an unhandled context menu event on to the parent, so the header gets it either way.
    QApplication::sendEvent(header->childAt(onName) ? header->childAt(onName) : header, &click);
    opened = nullptr;
    waitFor([&] {
        // More than one menu of this name may exist at this point, so a visible one is picked
        // instead of the first one found.
        for (auto* menu : tree->findChildren<QMenu*>(QStringLiteral("collectionMenu"))) {
            if (menu->isVisible())
                opened = menu;
        }
        return opened != nullptr;
    });
    ASSERT_NE(opened, nullptr);
    choose(opened, QStringLiteral("Close Collection"));
    EXPECT_TRUE(model->workspaces().empty());
    EXPECT_EQ(rows().rowCount(), 0);
}

// A click in the empty part of the sidebar, below the rows of three open collections, keeps what
// is chosen (and with it the page shown), rather than choosing nothing and showing the welcome page.
TEST_F(CollectionTreeTests, aClickBelowTheRowsKeepsWhatIsChosen)
{
    Workspace& shop = open("Shop", shopItems());
    open("Copy", shopItems());
    open("Third", shopItems());
    makeTree();
    select(shop, "request:Lower.yml");
    const QPoint below(tree->viewport()->width() / 2, tree->viewport()->height() - 4);
    // A precondition: the point, 4 pixels above the bottom edge, must lie below the last row. If
    // added sample rows ever reach that far, the test stops here and the window needs more height.
    ASSERT_FALSE(tree->indexAt(below).isValid());
    field->setFocus();
    // Both forms matter because a standard item view clears its selection on a plain click in
    // empty space, and Control is the modifier that toggles selection.
    for (const Qt::KeyboardModifiers modifiers :
        { Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier) }) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, below);
        // Nothing comes of it: what the click set off is done once the calls it queued are.
        ASSERT_TRUE(waitForPostedEvents());
        EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:Lower.yml" }));
        EXPECT_TRUE(tree->selectionModel()->isSelected(row(shop, "request:Lower.yml")));
    }
    // The field had the focus before the clicks, so this shows that a click in the empty area
    // still gives it to the tree.
    EXPECT_TRUE(tree->hasFocus());
}

TEST_F(CollectionTreeTests, aRightClickOnARowOpensItsMenuAndLeavesTheSelection)
{
    Workspace& shop = open("Shop", shopItems());
    makeTree();
    select(shop, "request:Query.yml");
    const QRect folderRow = tree->visualRect(row(shop, "folder:Users"));
    // The press and release of the right button come first, then the menu's event.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, folderRow.center());
    // QTest sends only the press and release it is told to. The context menu event that a platform
    // would add is built by hand below, after the check that the button alone changed nothing.
    QTest::mouseRelease(tree->viewport(), Qt::RightButton, {}, folderRow.center());
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:Query.yml" }));
    QContextMenuEvent click(
        QContextMenuEvent::Mouse, folderRow.center(), tree->viewport()->mapToGlobal(folderRow.center()));
    QApplication::sendEvent(tree->viewport(), &click);
    // Looked up without a wait, so the menu has to exist by the time the event has been handled.
    auto* menu = tree->findChild<QMenu*>(QStringLiteral("itemMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuItems(*menu).front().first, "New Request");
    EXPECT_EQ(model->selection(), (Selection { shop.id(), "request:Query.yml" }));
    choose(menu, QStringLiteral("New Request"));
    // The request is created inside Users, the folder that was clicked, while the selection was on
    // a top-level request.
    EXPECT_NE(shop.collection().request("Users/New Request.yml"), nullptr);
    EXPECT_TRUE(tree->isExpanded(row(shop, "folder:Users")));
}

} // namespace
} // namespace vellumbry::app::testing
