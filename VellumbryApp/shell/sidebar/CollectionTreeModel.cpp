/*
 * Mirrors the collections of the open workspaces as a tree of nodes, and answers Qt's questions
 * about rows from it; an index carries its node's address. Changes reach it by signals: one path
 * compares the sections with the open workspaces, the other compares one section with its
 * collection, folder by folder. Both turn the differences into row removals, moves and insertions,
 * and do not reset the model. Nodes must be renumbered before each change is declared finished,
 * and the signals about new rows and a complete tree go out only after the update count has
 * dropped again.
 */
#include "CollectionTreeModel.h"

#include "AppModel.h"

#include "widgets/PlainText.h"

#include <unordered_set>
#include <utility>

namespace vellumbry::app {

// A row of the tree. The root holds the sections; a section (a collection's header) holds the
// collection's items; a folder holds its own. Each node knows its row among its siblings, so
// that a parent is found without a search.
struct CollectionTreeModel::Node {
    // Not owning. It stays good because the parent owns this node, and reordering siblings moves
    // the owning pointers, not the nodes themselves.
    Node* parent = nullptr;
    // Goes straight into the indexes made for this node, so it must be right again before a change
    // of rows is declared finished.
    int row = 0;
    // Sections only.
    UUID workspaceID;
    // Turns null by itself when the workspace is destroyed, so a section that is still here then
    // gives no workspace, not a dangling one.
    QPointer<Workspace> workspace;
    CollectionHeaderRow header;
    // Kept so that removing the section can cut them; they are bound to the model, which outlives
    // the node.
    std::vector<QMetaObject::Connection> connections;
    // Folders and requests only.
    std::optional<ItemRow> item;
    std::vector<std::unique_ptr<Node>> children;

    // The root has no item either; only its missing parent tells it from a section.
    bool isSection() const { return parent && !item; }
    const Node* section() const
    {
        // Climbs past items to the first node without one. That is a section, or the root itself,
        // which has no parent and so gives null.
        const Node* walk = this;
        while (walk && walk->item)
            walk = walk->parent;
        return walk && walk->parent ? walk : nullptr;
    }
};

namespace {

// Rows before `from` keep their numbers, so a removal, move or insertion passes the first place it
// touched.
template <class Children> void renumber(Children& children, std::size_t from)
{
    for (std::size_t row = from; row < children.size(); ++row)
        children[row]->row = static_cast<int>(row);
}

} // namespace

CollectionTreeModel::CollectionTreeModel(AppModel& model, QObject* parent)
    : QAbstractItemModel(parent)
    , model_(model)
    , root_(std::make_unique<Node>())
{
    // The first filling takes the same path as later changes. Nobody can be connected yet to hear
    // its signals, so a view has to read the starting state itself.
    connect(&model_, &AppModel::workspacesChanged, this, &CollectionTreeModel::syncWorkspaces);
    syncWorkspaces();
}

// Defined here because destroying the root needs the complete Node, which the header only
// declares.
CollectionTreeModel::~CollectionTreeModel() = default;

CollectionTreeModel::Node* CollectionTreeModel::node(const QModelIndex& index) const
{
    // An invalid index stands for the root, as Qt asks for the top level that way. Methods that
    // mean a real row must test the index first.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex CollectionTreeModel::indexOf(const Node* node) const
{
    if (!node || node == root_.get())
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex CollectionTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* above = node(parent);
    // With two children, rows 0 and 1 pass and row 2 gives an invalid index.
    if (column != 0 || row < 0 || static_cast<std::size_t>(row) >= above->children.size())
        return {};
    return createIndex(row, column, above->children[static_cast<std::size_t>(row)].get());
}

QModelIndex CollectionTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // A section's parent is the root, which becomes an invalid index: Qt's sign for a top-level
    // row.
    return indexOf(node(child)->parent);
}

int CollectionTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only the first column has children.
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(node(parent)->children.size());
}

int CollectionTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool CollectionTreeModel::hasChildren(const QModelIndex& parent) const
{
    const Node* above = node(parent);
    // A folder can always be opened, even when there is nothing in it.
    if (above->item)
        return above->item->kind == ItemRow::Kind::folder;
    return !above->children.empty();
}

QVariant CollectionTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* row = node(index);
    // The index is valid, so this is not the root: a node without an item is a section here.
    if (!row->item) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return qString(row->header.name);
        case KindRole:
            return static_cast<int>(RowKind::collection);
        default:
            return {};
        }
    }
    const ItemRow& item = *row->item;
    switch (role) {
    case Qt::DisplayRole:
        return qString(item.name);
    case Qt::AccessibleTextRole:
        return qString(item.accessibleName);
    case Qt::ToolTipRole:
        // An empty QVariant, not an empty string, says that there is no tooltip.
        return item.toolTip.empty() ? QVariant() : QVariant(qString(item.toolTip));
    case KindRole:
        switch (item.kind) {
        case ItemRow::Kind::folder:
            return static_cast<int>(RowKind::folder);
        case ItemRow::Kind::problem:
            return static_cast<int>(RowKind::problem);
        case ItemRow::Kind::request:
            break;
        }
        return static_cast<int>(RowKind::request);
    case BadgeRole:
        return qString(item.badge);
    case ItemIDRole:
        return qString(item.itemID);
    default:
        return {};
    }
}

Qt::ItemFlags CollectionTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Node* row = node(index);
    // A collection's header stands over its section; it is never the selection.
    if (!row->item)
        return Qt::ItemIsEnabled;
    // A file that did not read is chosen to see why.
    if (row->item->kind == ItemRow::Kind::problem || row->item->kind == ItemRow::Kind::request)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Folders go without ItemNeverHasChildren even when empty, in keeping with hasChildren, which
    // lets them be opened.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

CollectionTreeModel::RowKind CollectionTreeModel::kind(const QModelIndex& index) const
{
    // An invalid index reads as a collection: its empty QVariant converts to 0, the first RowKind.
    // Test the index first where that matters.
    return static_cast<RowKind>(data(index, KindRole).toInt());
}

Workspace* CollectionTreeModel::workspace(const QModelIndex& index) const
{
    const Node* section = index.isValid() ? node(index)->section() : nullptr;
    return section ? section->workspace.data() : nullptr;
}

std::optional<Selection> CollectionTreeModel::selection(const QModelIndex& index) const
{
    if (!index.isValid())
        return std::nullopt;
    const Node* row = node(index);
    const Node* section = row->section();
    // A problem row has an item too, so it yields a selection just as a folder or a request does.
    if (!row->item || !section)
        return std::nullopt;
    return Selection { section->workspaceID, row->item->itemID };
}

QModelIndex CollectionTreeModel::headerIndex(const UUID& workspace) const
{
    for (const auto& section : root_->children) {
        if (section->workspaceID == workspace)
            return indexOf(section.get());
    }
    return {};
}

QModelIndex CollectionTreeModel::indexOf(const Selection& selection) const
{
    const QModelIndex header = headerIndex(selection.workspace);
    if (!header.isValid())
        return {};
    // Walks the section with a stack of its own instead of recursion. Every node below a section
    // has an item, so `item` is read without a test.
    std::vector<const Node*> pending { node(header) };
    while (!pending.empty()) {
        const Node* next = pending.back();
        pending.pop_back();
        for (const auto& child : next->children) {
            if (child->item->itemID == selection.item)
                return indexOf(child.get());
            if (!child->children.empty())
                pending.push_back(child.get());
        }
    }
    return {};
}

const CollectionHeaderRow* CollectionTreeModel::headerRow(const QModelIndex& index) const
{
    const Node* row = index.isValid() ? node(index) : nullptr;
    // Points into the node, so it must not be kept beyond the section's removal.
    return row && row->isSection() ? &row->header : nullptr;
}

std::vector<std::pair<QModelIndex, std::string>> CollectionTreeModel::folderRows(const UUID& workspace) const
{
    std::vector<std::pair<QModelIndex, std::string>> folders;
    const QModelIndex header = headerIndex(workspace);
    if (!header.isValid())
        return folders;
    // Folders come before their own subfolders, but not in display order, since the last one
    // pushed is taken first: A holding A1 and B holding B1 come out as A, B, B1, A1.
    std::vector<const Node*> pending { node(header) };
    while (!pending.empty()) {
        const Node* next = pending.back();
        pending.pop_back();
        for (const auto& child : next->children) {
            if (child->item->kind != ItemRow::Kind::folder)
                continue;
            // Cuts the prefix off, leaving the bare folder id.
            folders.emplace_back(indexOf(child.get()), child->item->itemID.substr(Selection::folderPrefix.size()));
            pending.push_back(child.get());
        }
    }
    return folders;
}

// The result points into the folders' own item lists, so the collection must not change while it
// is in use. Calls for a folder's contents pass no problems, which keeps problem rows directly
// under the header.
std::vector<CollectionTreeModel::Wanted> CollectionTreeModel::wantedRows(
    const std::vector<CollectionItem>& items, const std::vector<std::string>& problems)
{
    std::vector<Wanted> wanted;
    wanted.reserve(items.size() + problems.size());
    for (const CollectionItem& item : items)
        wanted.push_back({ itemRow(item), item.folder() ? &item.folder()->items : nullptr });
    for (const std::string& problem : problems)
        wanted.push_back({ problemRow(problem), nullptr });
    return wanted;
}

// Builds the row with everything below it, so a view learns of the whole subtree from the
// insertion of its top row. That row's own number is left to the caller, who knows its place.
std::unique_ptr<CollectionTreeModel::Node> CollectionTreeModel::makeItem(const Wanted& wanted, Node* parent)
{
    auto made = std::make_unique<Node>();
    made->parent = parent;
    made->item = wanted.row;
    if (wanted.items) {
        made->children.reserve(wanted.items->size());
        for (const Wanted& child : wantedRows(*wanted.items))
            made->children.push_back(makeItem(child, made.get()));
        renumber(made->children, 0);
    }
    return made;
}

std::unique_ptr<CollectionTreeModel::Node> CollectionTreeModel::makeSection(Workspace& workspace)
{
    auto made = std::make_unique<Node>();
    made->parent = root_.get();
    made->workspaceID = workspace.id();
    made->workspace = &workspace;
    made->header = collectionHeaderRow(workspace.collection());
    const std::vector<Wanted> rows = wantedRows(workspace.collection().items, workspace.collection().problems);
    made->children.reserve(rows.size());
    for (const Wanted& row : rows)
        made->children.push_back(makeItem(row, made.get()));
    renumber(made->children, 0);
    const UUID id = workspace.id();
    // The lambdas hold the id, not the node: the section is looked up afresh at each signal, and
    // nothing is synced if it is gone.
    made->connections = {
        connect(&workspace, &Workspace::collectionChanged, this, [this, id] { syncSection(id); }),
        connect(&workspace, &Workspace::expandedChanged, this, [this, id] { emit expansionChanged(id); }),
    };
    return made;
}

void CollectionTreeModel::syncWorkspaces()
{
    const auto& open = model_.workspaces();
    auto& sections = root_->children;
    std::unordered_set<UUID> wanted;
    for (const auto& workspace : open)
        wanted.insert(workspace->id());

    // Views read this through isUpdating to tell selection changes caused by rows from the user's
    // own.
    ++updating_;
    // From the end, so that an erased row does not shift those still to be visited.
    for (std::size_t row = sections.size(); row-- > 0;) {
        if (wanted.contains(sections[row]->workspaceID))
            continue;
        reshaped_ = true;
        beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
        for (const auto& connection : sections[row]->connections)
            disconnect(connection);
        sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(row));
        renumber(sections, row);
        endRemoveRows();
    }
    std::vector<UUID> added;
    // Before each step the sections above `row` already match the open workspaces. With sections
    // A, B, C and workspaces C, A, B, row 0 moves C up from 2, and the other two then match as
    // they stand.
    for (std::size_t row = 0; row < open.size(); ++row) {
        const UUID& id = open[row]->id();
        if (row < sections.size() && sections[row]->workspaceID == id)
            continue;
        std::size_t found = row + 1;
        while (found < sections.size() && sections[found]->workspaceID != id)
            ++found;
        if (found < sections.size()) {
            reshaped_ = true;
            // Qt counts the destination as it was before the move. The section only moves up, so
            // that is plainly `row`, with no correction for the place it leaves.
            beginMoveRows({}, static_cast<int>(found), static_cast<int>(found), {}, static_cast<int>(row));
            auto moving = std::move(sections[found]);
            sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(found));
            sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(row), std::move(moving));
            renumber(sections, row);
            endMoveRows();
            continue;
        }
        reshaped_ = true;
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
        sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(row), makeSection(*open[row]));
        renumber(sections, row);
        endInsertRows();
        // Announced later, once all sections are in place.
        added.push_back(id);
    }
    --updating_;
    for (const UUID& id : added)
        emit rowsAdded(id);
    // The flag is cleared before the signal goes out, so a sync started by a listener begins with
    // a clean one.
    if (std::exchange(reshaped_, false))
        emit synced();
}

void CollectionTreeModel::syncSection(const UUID& workspace)
{
    const QModelIndex header = headerIndex(workspace);
    Node* section = header.isValid() ? node(header) : nullptr;
    // The workspace may already be destroyed while its section still stands; there is then nothing
    // to compare with.
    if (!section || !section->workspace)
        return;
    const APICollection& collection = section->workspace->collection();
    if (CollectionHeaderRow changed = collectionHeaderRow(collection); changed != section->header) {
        section->header = std::move(changed);
        emit dataChanged(header, header);
    }
    ++updating_;
    const bool inserted = syncChildren(*section, wantedRows(collection.items, collection.problems));
    --updating_;
    // Sent once for the whole section, however many folders gained rows.
    if (inserted)
        emit rowsAdded(workspace);
    if (std::exchange(reshaped_, false))
        emit synced();
}

// Works in three passes: remove rows no longer wanted, put each wanted row in its place from the
// top, then trim what is left over. A kept folder is handled by the same method only once it
// stands in its final row.
bool CollectionTreeModel::syncChildren(Node& parent, const std::vector<Wanted>& items)
{
    auto& children = parent.children;
    // Good for the whole call, as only rows below the parent change.
    const QModelIndex parentIndex = indexOf(&parent);
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const Wanted& item : items)
        ids.push_back(item.row.itemID);

    bool inserted = false;
    // Refreshes a kept row in place, so its node, and with it the view's selection and expansion,
    // survives.
    const auto update = [&](Node& child, const Wanted& item) {
        if (item.row != *child.item) {
            child.item = item.row;
            const QModelIndex changed = indexOf(&child);
            emit dataChanged(changed, changed);
        }
        // The call stands first: the other way round, `||` would skip the remaining folders as
        // soon as one had inserted rows.
        if (item.items)
            inserted = syncChildren(child, wantedRows(*item.items)) || inserted;
    };

    // The usual case by far: the same rows in the same order, some perhaps with a new look.
    bool sameRows = children.size() == items.size();
    for (std::size_t row = 0; sameRows && row < items.size(); ++row)
        sameRows = children[row]->item->itemID == ids[row];
    if (sameRows) {
        for (std::size_t row = 0; row < items.size(); ++row)
            update(*children[row], items[row]);
        return inserted;
    }

    // Rows that are gone, in runs from the end.
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    // With children a, x, y, b and only a and b wanted, the run found is rows 1 to 2, removed in
    // one step. The search then goes on at row 0, since b was already looked at.
    for (std::size_t last = children.size(); last-- > 0;) {
        if (wanted.contains(children[last]->item->itemID))
            continue;
        std::size_t first = last;
        while (first > 0 && !wanted.contains(children[first - 1]->item->itemID))
            --first;
        reshaped_ = true;
        beginRemoveRows(parentIndex, static_cast<int>(first), static_cast<int>(last));
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(first),
            children.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        renumber(children, first);
        endRemoveRows();
        last = first;
    }

    // Then each wanted row in its place: kept, moved up from further down, or new.
    std::unordered_set<std::string> present;
    // Taken after the removals, so it holds just the ids that can still be kept or moved.
    for (const auto& child : children)
        present.insert(child->item->itemID);
    std::size_t row = 0;
    // The children above `row` already match the wanted rows, so a search for a row to move need
    // only look further down.
    while (row < items.size()) {
        if (row < children.size() && children[row]->item->itemID == ids[row]) {
            update(*children[row], items[row]);
            ++row;
            continue;
        }
        std::size_t found = row + 1;
        while (found < children.size() && children[found]->item->itemID != ids[row])
            ++found;
        if (found < children.size()) {
            reshaped_ = true;
            beginMoveRows(
                parentIndex, static_cast<int>(found), static_cast<int>(found), parentIndex, static_cast<int>(row));
            auto moving = std::move(children[found]);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(found));
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(row), std::move(moving));
            renumber(children, row);
            endMoveRows();
            // Only after endMoveRows, because this may start row changes of its own inside the
            // folder, and Qt's begin and end calls must not be nested.
            update(*children[row], items[row]);
            ++row;
            continue;
        }
        std::size_t end = row + 1;
        // New rows go in as one run, which ends before an id that already has a row. With children
        // a, c and a, b, d, c wanted, rows 1 and 2 are inserted, and c then stands rightly at 3.
        while (end < items.size() && !present.contains(ids[end]))
            ++end;
        reshaped_ = true;
        beginInsertRows(parentIndex, static_cast<int>(row), static_cast<int>(end) - 1);
        for (std::size_t made = row; made < end; ++made) {
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(made), makeItem(items[made], &parent));
            present.insert(ids[made]);
        }
        // New nodes still carry row 0 and those after them have shifted, so both are numbered
        // before the view may ask.
        renumber(children, row);
        endInsertRows();
        inserted = true;
        row = end;
    }
    // Left over only when the collection names an item twice.
    if (children.size() > items.size()) {
        reshaped_ = true;
        // If x was listed twice and now once, both rows pass the removal above. Row 0 is kept and
        // row 1 goes here; being the tail, it leaves nothing to renumber.
        beginRemoveRows(parentIndex, static_cast<int>(items.size()), static_cast<int>(children.size()) - 1);
        children.resize(items.size());
        endRemoveRows();
    }
    return inserted;
}

} // namespace vellumbry::app
