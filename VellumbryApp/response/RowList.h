#pragma once

#include "response/ListRow.h"

#include <QListView>

#include <functional>
#include <vector>

class QLabel;

namespace vellumbry::app {

class RowListModel;

// A read-only list of rows in the inset style: rows are drawn, not made of widgets, so a list of
// ten thousand events costs what the screen shows. Rows can be selected; Ctrl+C and the context
// menu copy them. Main thread only.
class RowList : public QListView {
    Q_OBJECT
public:
    explicit RowList(QWidget* parent = nullptr);

    void setRows(std::vector<ListRow> rows);
    void appendRows(std::vector<ListRow> rows);
    void removeFirstRows(int count);
    int rowCount() const;
    const ListRow& row(int index) const;

    // Whenever the number of rows changes the list scrolls, without animation, to its last row;
    // the rows it is first given are shown from the top.
    void setFollowsNewest(bool follows) { followsNewest_ = follows; }
    // Shown centred over the list while it has no rows.
    void setPlaceholder(const QString& text);
    QString placeholder() const;
    bool isPlaceholderShown() const;

    // The items of the context menu; without any, "Copy" copies the selected rows.
    void setContextMenuItems(std::vector<std::pair<QString, std::function<void()>>> items);
    // What copying gives: the copy texts of the selected rows in list order, one per line.
    QString selectedText() const;
    // Where the copies go; the clipboard unless a test says otherwise.
    void setCopier(std::function<void(const QString&)> copier) { copier_ = std::move(copier); }

public slots:
    // Copies the selected rows. A slot, as the text fields have it: the window's Edit menu
    // (Ctrl+C) calls it by name on the focused view.
    void copy();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rowsChanged(int before);

    RowListModel* model_;
    QLabel* placeholder_;
    bool followsNewest_ = false;
    bool filled_ = false; // the first rows were given
    std::vector<std::pair<QString, std::function<void()>>> menuItems_;
    std::function<void(const QString&)> copier_;
};

} // namespace vellumbry::app
