/*
 * Draws a history row in two lines and tells the view its size. The first line is filled from both
 * ends inwards: the status or warning sign, then the badge, narrow the rectangle, and the title
 * gets what remains. On the second line the time is measured first and the name takes the rest.
 * The size hint and the painting work out the heights separately from the same fonts and margins,
 * so a change to one has to be made in the other.
 */
#include "HistoryRowDelegate.h"

#include "HistoryListModel.h"
#include "SidebarPainting.h"

#include "widgets/Colors.h"
#include "widgets/Icons.h"
#include "widgets/TextFormats.h"
#include "widgets/ThemeColor.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace vellumbry::app {

namespace {

constexpr int horizontalMargin = 8;
constexpr int verticalMargin = 5;
// This one is the gap between the two lines; the next is the gap between things side by side.
constexpr int lineSpacing = 2;
constexpr int spacing = 6;

} // namespace

HistoryRowDelegate::HistoryRowDelegate(Clock now, QObject* parent)
    : QStyledItemDelegate(parent)
    , now_(std::move(now))
{
}

QFont HistoryRowDelegate::captionFont(const QFont& rowFont)
{
    QFont caption = rowFont;
    // A font set in pixels reports a negative point size and is returned as it is. Otherwise 13
    // points give 11.05, while 8 would give 6.8 and are held at 7.
    if (rowFont.pointSizeF() > 0)
        caption.setPointSizeF(std::max(7.0, rowFont.pointSizeF() * 0.85));
    return caption;
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int first = std::max(QFontMetrics(option.font).height(), QFontMetrics(Badge::font(option.font)).height());
    const int second = QFontMetrics(captionFont(option.font)).height();
    return { option.rect.width() > 0 ? option.rect.width() : 200,
        verticalMargin + first + lineSpacing + second + verticalMargin };
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption filled in the name; it is emptied because the row writes its own text over
    // the background.
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // On a selected row the text, status and badge all take the highlight's text colour, as their
    // own tints might not stand out on it.
    const QColor secondary = selected ? text : secondaryTextColor(option.palette);
    const QFont caption = captionFont(option.font);

    const QRect content = option.rect.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
    const int firstHeight
        = std::max(QFontMetrics(option.font).height(), QFontMetrics(Badge::font(option.font)).height());
    QRect first(content.left(), content.top(), content.width(), firstHeight);
    // QRect's bottom is its last row of pixels, hence the 1 added. In a row of 41 at the top, the
    // first line covers 5 to 20 and the second 23 to 35, which is the caption's 13.
    const QRect second(content.left(), first.bottom() + 1 + lineSpacing, content.width(),
        content.bottom() - first.bottom() - lineSpacing);

    painter->save();
    // At the right: the status, or the sign of a failed send.
    const QVariant status = index.data(HistoryListModel::StatusRole);
    if (status.isValid()) {
        const QString code = QString::number(status.toInt());
        painter->setFont(caption);
        painter->setPen(selected ? text : adaptiveStatusColor(status.toInt()).resolve(option.palette));
        const int width = QFontMetrics(caption).horizontalAdvance(code);
        painter->drawText(first, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, code);
        first.setRight(first.right() - width - spacing);
    } else if (index.data(HistoryListModel::FailedRole).toBool()) {
        const int side = QFontMetrics(caption).height();
        // The right edge counts as part of the rectangle: a sign 13 wide ending at 191 starts at
        // 179.
        const QRect sign(first.right() - side + 1, first.top() + (first.height() - side) / 2, side, side);
        symbolIcon("exclamationmark.triangle", SystemColor::orange, option.palette).paint(painter, sign);
        first.setRight(sign.left() - spacing);
    }

    const QString badge = index.data(HistoryListModel::BadgeRole).toString();
    const QColor badgeColor = selected ? text : Badge::color(badge, option.palette);
    // The badge comes after the status, so it gets the line already shortened at the right; the
    // width it reports sets where the title starts.
    const int badgeWidth = Badge::draw(*painter, first, badge, option.font, badgeColor, false);
    first.setLeft(first.left() + badgeWidth + spacing);

    // An address keeps its host and the end of its path, where sends of one request differ.
    const QString title = index.data(HistoryListModel::TitleRole).toString();
    const QString detail = index.data(HistoryListModel::DetailRole).toString();
    painter->setFont(option.font);
    painter->setPen(text);
    // In a narrow list the badge and status can use up the line, so the title's width is held at
    // zero or more.
    painter->drawText(first, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(option.font)
            .elidedText(title, detail.isEmpty() ? Qt::ElideRight : Qt::ElideMiddle, std::max(0, first.width())));

    // Under it, when it was sent at the right, and the request's name in the room left of that.
    const QDateTime sent = index.data(HistoryListModel::DateRole).toDateTime();
    const QFontMetrics captionMetrics(caption);
    const QString when = captionMetrics.elidedText(relativeDateText(sent, now_()), Qt::ElideRight, second.width());
    painter->setFont(caption);
    painter->setPen(secondary);
    painter->drawText(second, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, when);
    // With 184 to share and a time 60 wide, the name gets 118. When nothing is left, the name is
    // dropped and the time stays.
    const int nameWidth = second.width() - captionMetrics.horizontalAdvance(when) - spacing;
    if (!detail.isEmpty() && nameWidth > 0) {
        painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            captionMetrics.elidedText(detail, Qt::ElideRight, nameWidth));
    }
    // Gives the painter back with the font and pen it came with, so they don't carry over into
    // what is drawn next.
    painter->restore();
}

} // namespace vellumbry::app
