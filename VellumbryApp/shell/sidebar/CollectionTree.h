#pragma once

#include "base/UUID.h"

#include <QTreeView>

class QMenu;

namespace vellumbry::app {

class AppModel;
class CollectionHeader;
class CollectionTreeModel;

// The tree of every open collection. Its selection is the model's selection and its open folders
// are the workspaces' expanded folders, both ways; a click on a header chooses its collection
// (no row is then selected), and the arrow keys pass the headers by. Delete, while the tree has
// the keyboard focus, moves the selected item to the Trash without asking. Coming into the tree
// by the keyboard tells assistive technology the chosen row, not only the tree. Main thread.
class CollectionTree : public QTreeView {
    Q_OBJECT
public:
    explicit CollectionTree(AppModel& model, QWidget* parent = nullptr);

    CollectionTreeModel& rows() const { return *rows_; }
    CollectionHeader* header(const UUID& workspace) const;

    // Opens the menu of a collection or of a row at a point on the screen; the menu that opened.
    QMenu* openCollectionMenu(const UUID& workspace, QPoint global);
    QMenu* openItemMenu(const QModelIndex& index, QPoint global);

public slots:
    // The Delete command, from the key or from Edit ▸ Delete sent to the focused widget (never a
    // window-wide shortcut, which would take the key from the fields): the chosen item to the
    // Trash, without a question; nothing when nothing is chosen.
    void deleteSelected();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;

private:
    bool isHeader(const QModelIndex& index) const;
    // An open folder with nothing in it, which Qt would draw without its disclosure mark.
    bool isOpenEmptyFolder(const QModelIndex& index) const;
    // Where a row's own disclosure mark is, in the viewport.
    QRect disclosureRect(const QModelIndex& index) const;
    // The model's selection shown in the tree; `reveal` scrolls to it, opening its folders.
    void showSelection(bool reveal);
    void takeSelection();
    void placeHeaders(const UUID& workspace);
    void showExpansion(const UUID& workspace);
    void noteExpansion(const QModelIndex& index, bool open);

    AppModel& model_;
    CollectionTreeModel* rows_;
    // While the tree shows the model's state: what changes in the tree then is not the user's.
    bool showing_ = false;
};

} // namespace vellumbry::app
