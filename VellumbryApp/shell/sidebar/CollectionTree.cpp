/*
 * Shows the collections as one tree and keeps its headers, open folders and selection in step with
 * the app's model. What the user does goes out through noteExpansion() and takeSelection(); what
 * the model holds comes back through showExpansion() and showSelection(). While showing_ is set,
 * the tree is changing itself, and the signals this raises are not taken for the user's.
 * Collection rows are special throughout: they stay open, are covered by header widgets, are
 * skipped by the keyboard, and choose the collection when pressed.
 */
#include "CollectionTree.h"

#include "CollectionHeader.h"
#include "CollectionItemDelegate.h"
#include "CollectionTreeModel.h"
#include "SidebarMenuBuilder.h"
#include "SidebarMenus.h"

#include "AppModel.h"

#include "widgets/FocusTellingList.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyleOption>

namespace vellumbry::app {

CollectionTree::CollectionTree(AppModel& model, QWidget* parent)
    : QTreeView(parent)
    , model_(model)
    , rows_(new CollectionTreeModel(model, this))
{
    setObjectName(QStringLiteral("collectionTree"));
    setAccessibleName(QStringLiteral("Collections"));
    setHeaderHidden(true);
    // The headers sit flush left without a disclosure mark; the items are indented under them.
    setRootIsDecorated(false);
    // Holds because the delegate's height depends on the font and not on the row.
    setUniformRowHeights(true);
    setIndentation(16);
    setAnimated(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new CollectionItemDelegate(this));
    // Has to come before the connections below: setModel() gives the view a new selection model,
    // and a connection to an earlier one would hear nothing.
    setModel(rows_);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CollectionTree::takeSelection);
    connect(&model_, &AppModel::selectionChanged, this, [this] { showSelection(true); });
    // New rows arrive closed and without a header widget, so both are put right for their
    // workspace.
    connect(rows_, &CollectionTreeModel::rowsAdded, this, [this](const UUID& workspace) {
        placeHeaders(workspace);
        showExpansion(workspace);
    });
    connect(rows_, &CollectionTreeModel::expansionChanged, this, &CollectionTree::showExpansion);
    // No reveal here: a sync the user did not ask for must not open folders or scroll the tree.
    connect(rows_, &CollectionTreeModel::synced, this, [this] { showSelection(false); });
    // A widget covers the header's row, so repainting the row would not show a new name or badge;
    // the widget is handed the new row instead.
    connect(rows_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& top, const QModelIndex&) {
        if (const CollectionHeaderRow* row = rows_->headerRow(top)) {
            if (auto* shown = qobject_cast<CollectionHeader*>(indexWidget(top)))
                shown->setRow(*row);
        }
    });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { noteExpansion(index, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { noteExpansion(index, false); });

    // The row model was filled before the signals were connected, so the rows it already has are
    // set up by hand.
    for (const auto& workspace : model_.workspaces()) {
        placeHeaders(workspace->id());
        showExpansion(workspace->id());
    }
    showSelection(true);
}

bool CollectionTree::isHeader(const QModelIndex& index) const
{
    return index.isValid() && rows_->kind(index) == CollectionTreeModel::RowKind::collection;
}

// Null when the workspace has no row or its header is not placed yet.
CollectionHeader* CollectionTree::header(const UUID& workspace) const
{
    return qobject_cast<CollectionHeader*>(indexWidget(rows_->headerIndex(workspace)));
}

void CollectionTree::placeHeaders(const UUID& workspace)
{
    const QModelIndex index = rows_->headerIndex(workspace);
    const CollectionHeaderRow* row = rows_->headerRow(index);
    if (!row)
        return;
    // A header already there is kept, so calling this again is harmless. The menu's callback holds
    // the workspace's id rather than the index, which may no longer fit once rows move.
    if (!indexWidget(index)) {
        setIndexWidget(index,
            new CollectionHeader(*row, [this, workspace](QPoint global) { openCollectionMenu(workspace, global); }));
    }
    // A section has no closed state: its header always stands over its items.
    const QScopedValueRollback guard(showing_, true);
    expand(index);
}

void CollectionTree::showExpansion(const UUID& workspace)
{
    const Workspace* shown = model_.workspace(workspace);
    if (!shown)
        return;
    const std::set<std::string>& open = shown->expanded();
    // The rollback puts back the value it found, so a guarded call inside another one does not end
    // the outer guard early.
    const QScopedValueRollback guard(showing_, true);
    // Every change below is then only noted, and the tree laid out once afterwards.
    scheduleDelayedItemsLayout();
    for (const auto& [index, folderID] : rows_->folderRows(workspace)) {
        const bool wanted = open.contains(folderID);
        // With the set holding only a, a closed row a opens and an open row b closes; rows that
        // already agree are left alone.
        if (isExpanded(index) != wanted)
            setExpanded(index, wanted);
    }
}

void CollectionTree::noteExpansion(const QModelIndex& index, bool open)
{
    if (showing_)
        return;
    if (isHeader(index)) {
        if (!open) {
            // The guard keeps this expand() from coming back here as a change by the user.
            const QScopedValueRollback guard(showing_, true);
            expand(index);
        }
        return;
    }
    Workspace* workspace = rows_->workspace(index);
    const auto selection = rows_->selection(index);
    const auto folderID = selection ? selection->folderID() : std::nullopt;
    if (!workspace || !folderID)
        return;
    // The set is read by const reference, so a changed copy is handed back whole, and the
    // workspace learns of the change through setExpanded().
    std::set<std::string> folders = workspace->expanded();
    if (open)
        folders.insert(*folderID);
    else
        folders.erase(*folderID);
    workspace->setExpanded(std::move(folders));
}

// Marks the model's selection in the tree. With reveal it also opens the folders around the row
// and scrolls to it; without, a row in a closed folder stays out of sight.
void CollectionTree::showSelection(bool reveal)
{
    const std::optional<Selection> selected = model_.selection();
    const QModelIndex index = selected ? rows_->indexOf(*selected) : QModelIndex();
    if (reveal && index.isValid()) {
        // The folders around the row open through the workspace, so the tree and the workspace
        // agree on what is open.
        if (Workspace* workspace = rows_->workspace(index)) {
            std::set<std::string> folders = workspace->expanded();
            // For a request in folder b inside folder a, the walk adds b, then a, and stops at the
            // header. It starts at the parent, so a selected folder is not itself opened.
            for (QModelIndex above = index.parent(); above.isValid() && !isHeader(above); above = above.parent()) {
                if (const auto folder = rows_->selection(above))
                    folders.insert(folder->folderID().value_or(std::string()));
            }
            workspace->setExpanded(std::move(folders));
        }
    }
    // Without the guard, clearing the tree's selection would run takeSelection() and clear the
    // model's as well.
    const QScopedValueRollback guard(showing_, true);
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    if (!selectionModel()->isSelected(index))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The arrow keys start from the current row, so it has to follow the selection; NoUpdate
    // leaves the selection just made as it is.
    if (currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (reveal)
        scrollTo(index);
}

void CollectionTree::takeSelection()
{
    // When rows are removed, Qt drops their selection too. That is not the user's choice, so it is
    // ignored during an update, and the synced signal then shows the model's selection again.
    if (showing_ || rows_->isUpdating())
        return;
    const QModelIndexList chosen = selectionModel()->selectedRows();
    model_.setSelection(chosen.isEmpty() ? std::nullopt : rows_->selection(chosen.first()));
}

void CollectionTree::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // Current and previous are the same row, so nothing moves; QTreeView's currentChanged() is
    // what reports the row to assistive technology.
    tellCurrentRowOnFocus(*this, *event, [this] { currentChanged(currentIndex(), currentIndex()); });
}

QItemSelectionModel::SelectionFlags CollectionTree::selectionCommand(
    const QModelIndex& index, const QEvent* event) const
{
    // A click on a collection's name chooses the collection (mousePressEvent), and one below
    // the rows keeps what is chosen: the detail area goes on showing it, not the welcome page.
    if (isHeader(index) || !index.isValid())
        return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(index, event);
}

// Lets the keyboard step over headers. The base class picks a row; if that is a header, the search
// goes on in the direction of travel, then the other way, and otherwise stays put. Up from the
// very first item meets the top header, finds nothing above it, and comes back down to the same
// item.
QModelIndex CollectionTree::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTreeView::moveCursor(action, modifiers);
    if (!isHeader(next))
        return next;
    // From an item at the top of a collection, Left has no folder to go to.
    if (action == MoveLeft || action == MoveRight)
        return currentIndex();
    // Home is not listed, yet it works: it lands on the top header, and the walk down from there
    // finds the first item.
    const bool upwards = action == MoveUp || action == MovePrevious || action == MovePageUp;
    const auto walk = [&](bool up) {
        QModelIndex step = next;
        // Loops because collections without items put several headers in a row. Past either end
        // the index is invalid, which is no header, so the walk ends.
        while (isHeader(step))
            step = up ? indexAbove(step) : indexBelow(step);
        return step;
    };
    if (const QModelIndex found = walk(upwards); found.isValid())
        return found;
    if (const QModelIndex found = walk(!upwards); found.isValid())
        return found;
    return currentIndex();
}

void CollectionTree::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        // Held down, the key trashes the one item it was pressed for, not the rows after it.
        if (!event->isAutoRepeat())
            deleteSelected();
        // Accepted for repeats too, so a held key is used up here and goes no further.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CollectionTree::deleteSelected()
{
    if (model_.selection()) {
        // A copy, so the item being trashed stays the same even if the model changes its selection
        // on the way.
        const Selection chosen = *model_.selection();
        model_.moveToTrash(chosen);
    }
}

bool CollectionTree::isOpenEmptyFolder(const QModelIndex& index) const
{
    return index.isValid() && rows_->kind(index) == CollectionTreeModel::RowKind::folder && rows_->rowCount(index) == 0
        && isExpanded(index);
}

QRect CollectionTree::disclosureRect(const QModelIndex& index) const
{
    // The row's rectangle starts after its indentation, so the mark's column lies to its left: a
    // row starting at 32 with an indentation of 16 has its mark from 16 up to 32.
    const QRect row = visualRect(index);
    return { row.left() - indentation(), row.top(), indentation(), row.height() };
}

void CollectionTree::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    QTreeView::drawBranches(painter, rect, index);
    if (!isOpenEmptyFolder(index))
        return;
    // An empty folder opens like any other and shows it is open, so it can be closed again.
    QStyleOption mark;
    mark.initFrom(this);
    // The branch area may span several levels, and the mark belongs in its last column. For an
    // area 32 wide from 0, right() is 31, and the mark starts at 16.
    mark.rect = QRect(rect.right() + 1 - indentation(), rect.top(), indentation(), rect.height());
    // The children flag is set although the folder has no rows, because it is what makes the style
    // draw a disclosure mark; the open flag turns it to its open form.
    mark.state = QStyle::State_Item | QStyle::State_Children | QStyle::State_Open;
    if (isEnabled())
        mark.state |= QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &mark, painter, this);
}

void CollectionTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        // The mark that drawBranches() adds for an empty folder is the tree's own, so the press
        // that closes it is handled here too. Elsewhere on the row a press selects as usual.
        if (isOpenEmptyFolder(index) && disclosureRect(index).contains(event->position().toPoint())) {
            collapse(index);
            event->accept();
            return;
        }
        // A click on a collection's name chooses the collection: its page shows, and the
        // environment menu and new items follow it.
        if (isHeader(index)) {
            if (const Workspace* workspace = rows_->workspace(index))
                model_.setSelection(Selection { workspace->id(), std::string(Selection::collectionItem) });
            setFocus(Qt::MouseFocusReason);
            event->accept();
            return;
        }
    }
    // A right click opens the row's menu and leaves the selection, and with it the detail area,
    // where it was.
    if (event->button() == Qt::RightButton) {
        // The menu comes with the separate context menu event, so the press itself needs no more
        // than to be kept from the base class, which would select the row.
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CollectionTree::contextMenuEvent(QContextMenuEvent* event)
{
    const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    // The menu key asks for the current row, wherever the pointer is, so the menu then opens at
    // that row's lower left corner instead of the pointer.
    const QModelIndex index = byKeyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    const QPoint global = byKeyboard ? viewport()->mapToGlobal(visualRect(index).bottomLeft()) : event->globalPos();
    if (isHeader(index)) {
        if (const Workspace* workspace = rows_->workspace(index))
            openCollectionMenu(workspace->id(), global);
        return;
    }
    openItemMenu(index, global);
}

QMenu* CollectionTree::openCollectionMenu(const UUID& workspace, QPoint global)
{
    const Workspace* shown = model_.workspace(workspace);
    if (!shown)
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("collectionMenu"));
    // The tree is the menu's parent, but without this each closed menu would stay until the tree
    // goes. A caller must not hold the returned pointer past the closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once and the choice comes later, when the workspace may be gone, so the
    // action looks it up again by its id and does nothing if it is not found.
    fillMenu(*menu, collectionMenu(shown->collection()), [&model = model_, workspace](const SidebarMenuItem& item) {
        if (Workspace* target = model.workspace(workspace))
            runSidebarCommand(model, *target, std::string(Selection::collectionItem), item);
    });
    menu->popup(global);
    return menu;
}

QMenu* CollectionTree::openItemMenu(const QModelIndex& index, QPoint global)
{
    const auto selection = rows_->selection(index);
    const Workspace* shown = rows_->workspace(index);
    // A file that did not read has nothing to rename or send: its row shows why, no more.
    if (!selection || !shown || selection->problem())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("itemMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The selection is captured by value, as the row's index may no longer be valid when the user
    // chooses.
    fillMenu(*menu, itemMenu(selection->item, shown->collection()),
        [&model = model_, target = *selection](const SidebarMenuItem& item) {
            if (Workspace* workspace = model.workspace(target.workspace))
                runSidebarCommand(model, *workspace, target.item, item);
        });
    menu->popup(global);
    return menu;
}

} // namespace vellumbry::app
