/*
 * Paints one row of the tree in two steps: the style's background, then a mark on the left and the
 * name in the room that remains. Collection rows stop after the background, because a widget
 * covers them. Folders and files with a problem get an icon, other rows a badge; each branch moves
 * the left edge of the content rectangle, which then decides where the name starts and is cut.
 */
#include "CollectionItemDelegate.h"

#include "CollectionTreeModel.h"
#include "SidebarPainting.h"

#include "widgets/Colors.h"
#include "widgets/Icons.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace vellumbry::app {

int CollectionItemDelegate::rowHeight(const QFont& font)
{
    // A font 17 pixels high gives rows of 27; one of 12 would give 22 and is raised to 24.
    return std::max(24, QFontMetrics(font).height() + 10);
}

QSize CollectionItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // An option without a width yet gets 200, so the hint is never empty.
    return { option.rect.width() > 0 ? option.rect.width() : 200, rowHeight(option.font) };
}

void CollectionItemDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Only the row's panel is left to the style, the selection's colour included; the name and
    // mark are drawn by hand below.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const auto kind = static_cast<CollectionTreeModel::RowKind>(index.data(CollectionTreeModel::KindRole).toInt());
    if (kind == CollectionTreeModel::RowKind::collection)
        return;

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    QRect content = option.rect.adjusted(2, 0, -4, 0);
    const bool problem = kind == CollectionTreeModel::RowKind::problem;
    if (kind == CollectionTreeModel::RowKind::folder || problem) {
        const int side = std::min(16, content.height());
        const QRect iconBox(content.left(), content.top() + (content.height() - side) / 2, side, side);
        const QIcon icon = problem ? symbolIcon("exclamationmark.triangle.fill", SystemColor::orange, option.palette)
                                   : symbolIcon("folder");
        icon.paint(painter, iconBox);
        // QRect's right edge is its last pixel, hence the 1: an icon 16 wide at 2 ends at 17, and
        // the name starts at 24.
        content.setLeft(iconBox.right() + 1 + spacing);
    } else {
        QRect box = content;
        // The box is equally wide for each badge, so the names of requests on one level line up.
        box.setWidth(Badge::boxWidth);
        const QString badge = index.data(CollectionTreeModel::BadgeRole).toString();
        // On the selection's colour a method colour would be hard to read.
        const QColor color
            = selected ? option.palette.color(group, QPalette::HighlightedText) : Badge::color(badge, option.palette);
        Badge::draw(*painter, box, badge, option.font, color, true);
        content.setLeft(box.right() + 1 + spacing);
    }

    painter->save();
    painter->setFont(option.font);
    // A file that did not read is no item to choose: its name stands back.
    painter->setPen(option.palette.color(group,
        selected      ? QPalette::HighlightedText
            : problem ? QPalette::PlaceholderText
                      : QPalette::Text));
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(option.font).elidedText(name, Qt::ElideRight, content.width()));
    painter->restore();
}

} // namespace vellumbry::app
