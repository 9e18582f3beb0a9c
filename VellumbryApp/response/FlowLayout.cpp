/*
 * Flows items into lines as wide as the space allows. One routine, arrange, computes the lines for
 * measuring, for placing and for roomAfter, so the height promised for a width is the height used
 * at that width. The size hints don't go through it: they describe a single line and the widest
 * item. Empty items, such as hidden widgets, take neither room nor spacing.
 */
#include "response/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace vellumbry::app {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , horizontal_(horizontalSpacing)
    , vertical_(verticalSpacing)
{
}

FlowLayout::~FlowLayout()
{
    // The layout owns the items still in its list; one removed by takeAt belongs to the caller.
    qDeleteAll(items_);
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), items_.size(), false).second;
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // Spacing goes between items, so nothing is added before the first.
        width += (width > 0 ? horizontal_ : 0) + size.width();
        height = std::max(height, size.height());
    }
    return QSize(width, height).grownBy(margins);
}

QSize FlowLayout::minimumSize() const
{
    QSize widest;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty())
            widest = widest.expandedTo(item->minimumSize());
    }
    return widest.grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, items_.size(), true);
}

// With no margins, a width of 200, a spacing of 8 and a last line ending at 120, the room is 200 -
// 120 - 8 = 72. An empty line keeps no spacing and offers the full width; a negative result
// becomes 0.
int FlowLayout::roomAfter(int items, int width) const
{
    const QMargins margins = contentsMargins();
    const Line last = arrange(QRect(0, 0, width, 0), items, false).first;
    const int content = width - margins.left() - margins.right();
    return std::max(0, content - last.end - (last.end > 0 ? horizontal_ : 0));
}

std::pair<FlowLayout::Line, int> FlowLayout::arrange(const QRect& area, qsizetype items, bool place) const
{
    const QRect content = area.marginsRemoved(contentsMargins());
    // The lines first, each with its items and height; then each item centred on its line.
    struct Placed {
        QLayoutItem* item;
        QSize size;
        int x;
        int line;
    };
    std::vector<Placed> placed;
    std::vector<Line> lines { Line {} };
    for (qsizetype index = 0; index < items && index < items_.size(); ++index) {
        QLayoutItem* item = items_.at(index);
        if (item->isEmpty())
            continue;
        // An item wider than the content is narrowed to it, so it fills a line rather than running
        // past the edge.
        const QSize size = item->sizeHint().boundedTo(QSize(std::max(content.width(), 0), QWIDGETSIZE_MAX));
        Line* line = &lines.back();
        const int x = line->end > 0 ? line->end + horizontal_ : 0;
        // In a content width of 100 with a spacing of 10, items 40, 40 and 30 wide go to 0, 50
        // and, as 100 + 30 is too much, 0 on a new line. A line's first item never wraps, which
        // would leave an empty line behind.
        if (line->end > 0 && x + size.width() > content.width()) {
            lines.push_back(Line {});
            line = &lines.back();
        }
        const int left = line->end > 0 ? line->end + horizontal_ : 0;
        placed.push_back({ item, size, left, static_cast<int>(lines.size()) - 1 });
        line->end = left + size.width();
        line->height = std::max(line->height, size.height());
    }
    int top = content.top();
    std::vector<int> tops;
    for (const Line& line : lines) {
        tops.push_back(top);
        top += line.height + vertical_;
    }
    if (place) {
        for (const Placed& each : placed) {
            const Line& line = lines[static_cast<std::size_t>(each.line)];
            const int y = tops[static_cast<std::size_t>(each.line)] + (line.height - each.size.height()) / 2;
            each.item->setGeometry(QRect(QPoint(content.left() + each.x, y), each.size));
        }
    }
    const QMargins margins = contentsMargins();
    const int height = top - vertical_ - content.top() + margins.top() + margins.bottom();
    return { lines.back(), height };
}

} // namespace vellumbry::app
