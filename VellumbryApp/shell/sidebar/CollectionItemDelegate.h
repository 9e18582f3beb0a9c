#pragma once

#include <QStyledItemDelegate>

namespace vellumbry::app {

// Draws the rows of the collection tree: a folder with its symbol and name, a request with its
// badge in a fixed box and its name; names on one line, cut short with an ellipsis. The headers
// are drawn by the widgets the tree lays over them.
class CollectionItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int spacing = 6;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // One height for every row, so a long tree is laid out without measuring each row.
    static int rowHeight(const QFont& font);
};

} // namespace vellumbry::app
