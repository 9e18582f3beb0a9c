/*
 * Chooses the font, scale and colour of a request's badge and paints it. The draw function starts
 * from the font that goes with the row and, when asked to shrink, measures the text, scales it
 * through scaleToFit and elides what is still too wide. Its colour comes from the caller.
 */
#include "SidebarPainting.h"

#include "widgets/Colors.h"
#include "widgets/PlainText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace vellumbry::app::Badge {

// A 13-point row gives a 10-point badge; an 8-point row would give about 6.2, which is raised to
// 7. A font sized in pixels reports a point size of -1 and takes the second branch.
QFont font(const QFont& rowFont)
{
    QFont badge = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Ten points beside a thirteen-point body: the badge stays a small tag next to the name.
    if (rowFont.pointSizeF() > 0)
        badge.setPointSizeF(std::max(7.0, rowFont.pointSizeF() * 10.0 / 13.0));
    else
        badge.setPixelSize(std::max(9, rowFont.pixelSize() * 10 / 13));
    badge.setBold(true);
    return badge;
}

double scaleToFit(double textWidth, double boxWidth)
{
    // Also keeps a zero width out of the division below.
    if (textWidth <= boxWidth || textWidth <= 0)
        return 1.0;
    // In a box 44 wide, text of 55 gets 0.8; text of 88 would get 0.5 and is held at 0.7.
    return std::max(smallestScale, boxWidth / textWidth);
}

QColor color(const QString& badge, const QPalette& palette)
{
    return methodColor(utf8(badge)).resolve(palette);
}

int draw(
    QPainter& painter, const QRect& box, const QString& badge, const QFont& rowFont, const QColor& color, bool shrink)
{
    QFont badgeFont = font(rowFont);
    const double width = QFontMetricsF(badgeFont).horizontalAdvance(badge);
    if (shrink) {
        const double scale = scaleToFit(width, box.width());
        if (scale < 1.0 && badgeFont.pointSizeF() > 0)
            badgeFont.setPointSizeF(badgeFont.pointSizeF() * scale);
        else if (scale < 1.0)
            badgeFont.setPixelSize(std::max(1, static_cast<int>(badgeFont.pixelSize() * scale)));
    }
    painter.save();
    painter.setFont(badgeFont);
    painter.setPen(color);
    const QFontMetrics metrics(badgeFont);
    // Needed even after scaling, because the scale stops at smallestScale and long text can still
    // overrun the box.
    const QString shown = shrink ? metrics.elidedText(badge, Qt::ElideRight, box.width()) : badge;
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(shown)));
}

} // namespace vellumbry::app::Badge
