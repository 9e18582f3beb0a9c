/*
 * Draws and measures a checkable tab with a title and an optional count on a rounded capsule.
 * sizeFor and paintEvent use the same spacing, fonts and text widths, so a change to the layout in
 * one has to be made in the other too. The setters for the count and for the compact room ask for
 * a new layout as well as a repaint, since both change the width. The chosen state is the button's
 * checked state, which a click leaves alone, so the owner has to call setSelected.
 */
#include "widgets/TabButton.h"

#include "widgets/CodeTheme.h"
#include "widgets/PageTabs.h"
#include "widgets/ThemeColor.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace vellumbry::app {

namespace {

constexpr int verticalPadding = 4;
constexpr qreal cornerRadius = 6;

// The room around the title and the count, and the tighter room of a tab in a row that is short
// of width.
struct Spacing {
    int horizontal;
    int countGap;
    int countPadding;
};
constexpr Spacing roomy { 9, 4, 5 };
constexpr Spacing tight { 3, 3, 3 };

} // namespace

QString tabButtonAccessibleName(const QString& title, std::optional<int> count)
{
    if (!count)
        return title;
    return title + QStringLiteral(", ") + QString::number(*count);
}

TabButton::TabButton(const QString& title, std::optional<int> count, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , count_(count)
{
    setText(title);
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Needs the title in text() and the count in count_, so it comes after setText.
    updateAccessibleName();
}

void TabButton::setCount(std::optional<int> count)
{
    // No count and a count of 0 differ here: going from none to 0 brings up a capsule with "0".
    if (count == count_)
        return;
    count_ = count;
    updateAccessibleName();
    updateGeometry();
    update();
}

void TabButton::setCompact(bool compact)
{
    // exchange stores the new value and hands back the old one, so an unchanged value costs no new
    // layout.
    if (std::exchange(compact_, compact) == compact)
        return;
    updateGeometry();
    update();
}

void TabButton::setSelected(bool selected)
{
    setChecked(selected);
    // Being chosen changes colours but not the size, so a repaint is enough.
    update();
}

void TabButton::updateAccessibleName()
{
    setAccessibleName(tabButtonAccessibleName(text(), count_));
}

QAccessibleInterface* TabButton::makeAccessibleInterface()
{
    return new PageTabAccessible(*this);
}

void TabButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // sizeFor measures with font(), so a size hint taken before the change no longer fits.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

QFont TabButton::countFont() const
{
    // Digits of one width, so a changing count does not shake the row.
    QFont small = codeFont();
    // Two points below the title but at least 7: a title of 10 gives 8, one of 8 gives 7. A font
    // sized in pixels reports -1 point and also ends at 7.
    small.setPointSizeF(std::max(7.0, font().pointSizeF() - 2));
    return small;
}

QString TabButton::countText() const
{
    return count_ ? QString::number(*count_) : QString();
}

QSize TabButton::sizeHint() const
{
    return sizeFor(compact_);
}

QSize TabButton::sizeFor(bool compact) const
{
    const Spacing& spacing = compact ? tight : roomy;
    const QFontMetrics metrics(font());
    // With a title 40 wide and digits 8 wide, the roomy tab takes 40 + 4 + 8 + 2 * 5 + 2 * 9 = 80,
    // the tight one 40 + 3 + 8 + 2 * 3 + 2 * 3 = 63.
    int width = metrics.horizontalAdvance(text());
    if (count_)
        width += spacing.countGap + QFontMetrics(countFont()).horizontalAdvance(countText()) + 2 * spacing.countPadding;
    return { width + 2 * spacing.horizontal, metrics.height() + 2 * verticalPadding };
}

void TabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();

    if (isSelected()) {
        QColor highlight = colours.color(QPalette::Highlight);
        highlight.setAlphaF(0.35F);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
        painter.fillPath(shape, highlight);
    }
    const QColor foreground = isSelected() ? colours.color(QPalette::WindowText) : secondaryTextColor(colours);

    const Spacing& spacing = compact_ ? tight : roomy;
    const QRect content
        = rect().adjusted(spacing.horizontal, verticalPadding, -spacing.horizontal, -verticalPadding);
    const QFontMetrics metrics(font());
    painter.setPen(foreground);
    painter.setFont(font());
    const int titleWidth = metrics.horizontalAdvance(text());
    painter.drawText(
        QRect(content.left(), content.top(), titleWidth, content.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        QPen focus(colours.color(QPalette::Highlight));
        focus.setWidthF(1.5);
        painter.setPen(focus);
        // The pen reaches 0.75 to each side of its line, so an inset of 1 keeps the whole frame
        // within the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
        // The count is drawn with this pen further down and would otherwise take the focus colour.
        painter.setPen(foreground);
    }
    if (!count_)
        return;

    const QFont small = countFont();
    const QFontMetrics smallMetrics(small);
    const int capsuleWidth = smallMetrics.horizontalAdvance(countText()) + 2 * spacing.countPadding;
    const int capsuleHeight = smallMetrics.height();
    // QRect::center() works in whole pixels, and the 0.5 makes up for it: content from 4 with a
    // height of 17 has its middle at 12.5, but center() gives 12.
    const QRectF capsule(content.left() + titleWidth + spacing.countGap, content.center().y() - capsuleHeight / 2.0 + 0.5,
        capsuleWidth, capsuleHeight);
    QColor fill = colours.color(QPalette::WindowText);
    fill.setAlphaF(0.1F);
    QPainterPath pill;
    pill.addRoundedRect(capsule, capsuleHeight / 2.0, capsuleHeight / 2.0);
    painter.fillPath(pill, fill);
    painter.setFont(small);
    painter.drawText(capsule, Qt::AlignCenter, countText());
}

} // namespace vellumbry::app
