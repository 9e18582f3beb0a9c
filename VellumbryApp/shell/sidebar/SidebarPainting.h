#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QPalette;
class QRect;

namespace vellumbry::app {

// How the sidebar's rows draw a request's badge ("GET", "GQL", …): small, bold, monospaced, in the
// badge's method colour.
namespace Badge {

// The width of the box the tree lays its badges in, so the names line up.
inline constexpr int boxWidth = 44;
// The smallest a badge's font shrinks to when its text does not fit its box.
inline constexpr double smallestScale = 0.7;

// The badge font that goes with the rows' font.
QFont font(const QFont& rowFont);

// The scale of the badge font at which text this wide fits the box: whole when it fits, never
// below smallestScale.
double scaleToFit(double textWidth, double boxWidth);

// The badge's method colour in this palette.
QColor color(const QString& badge, const QPalette& palette);

// Draws the badge in `color` at the left of `box`, vertically centred, shrunk to fit when
// `shrink`, and returns the width it took.
int draw(
    QPainter& painter, const QRect& box, const QString& badge, const QFont& rowFont, const QColor& color, bool shrink);

} // namespace Badge

} // namespace vellumbry::app
