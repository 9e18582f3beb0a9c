#pragma once

#include "SidebarRows.h"

#include "Selection.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

class AppModel;
class Workspace;

// The rows of the collection tree: one header row per open collection, in the order they were
// opened, with the collection's folders and requests under it in the collection's own order, and
// after them a row for each file that did not read (never selected; its problem is its tooltip).
// It follows the model's signals and changes only the rows whose content changed, so rows keep
// their selection and expansion across edits, renames and reloads, and an edit that changes
// nothing shown (a URL typed in the editor) changes no row. Main thread.
class CollectionTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class RowKind { collection, folder, request, problem };
    enum Role {
        KindRole = Qt::UserRole + 1, // RowKind as int
        BadgeRole, // the request's badge
        ItemIDRole, // "folder:…" or "request:…"; empty for a header
    };

    explicit CollectionTreeModel(AppModel& model, QObject* parent = nullptr);
    ~CollectionTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    RowKind kind(const QModelIndex& index) const;
    // The workspace a row belongs to; none once it has closed.
    Workspace* workspace(const QModelIndex& index) const;
    // The selection a folder or request row stands for; none for a header.
    std::optional<Selection> selection(const QModelIndex& index) const;
    // The row of a selection; invalid when no row stands for it.
    QModelIndex indexOf(const Selection& selection) const;
    QModelIndex headerIndex(const UUID& workspace) const;
    const CollectionHeaderRow* headerRow(const QModelIndex& index) const;
    // Every folder row of a workspace, with its folder id.
    std::vector<std::pair<QModelIndex, std::string>> folderRows(const UUID& workspace) const;

    // While rows are being inserted, removed or moved; a view's selection that changes then was
    // changed by the rows, not by the user.
    bool isUpdating() const { return updating_ > 0; }

signals:
    // Rows of the workspace were inserted: new folder rows start closed in a view.
    void rowsAdded(const UUID& workspace);
    // The folders of a workspace that should be open changed.
    void expansionChanged(const UUID& workspace);
    // Rows were inserted, removed or moved, and the tree stands complete again.
    void synced();

private:
    struct Node;
    // A row as the collection wants it, with the items a folder row holds.
    struct Wanted {
        ItemRow row;
        const std::vector<CollectionItem>* items = nullptr;
    };
    static std::vector<Wanted> wantedRows(
        const std::vector<CollectionItem>& items, const std::vector<std::string>& problems = {});

    Node* node(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    void syncWorkspaces();
    void syncSection(const UUID& workspace);
    // Brings the children of `parent` in line with `wanted`; true when rows were inserted.
    bool syncChildren(Node& parent, const std::vector<Wanted>& wanted);
    std::unique_ptr<Node> makeSection(Workspace& workspace);
    std::unique_ptr<Node> makeItem(const Wanted& wanted, Node* parent);

    AppModel& model_;
    std::unique_ptr<Node> root_;
    int updating_ = 0;
    // Set by every insertion, removal or move, until `synced` says so.
    bool reshaped_ = false;
};

} // namespace vellumbry::app
