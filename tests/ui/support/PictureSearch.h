#pragma once

#include <QImage>
#include <QRect>

#include <vector>

class QWidget;

namespace vellumbry::app::testing {

// Where a control of another program's window is: the test draws the same widget itself (same
// style, fonts and palette on the same display) and looks for that picture in a screenshot. A
// test then clicks there as a person would, without knowing the window's layout.

// The places in `in` where `picture` shows, left to right within each row, top to bottom; a
// pixel counts as the same when no channel differs by more than `tolerance`. A border of `inset`
// pixels of the picture is left out of the comparison (rounded corners show what lies under them).
std::vector<QRect> findPicture(const QImage& in, const QImage& picture, int tolerance = 6, int inset = 2);

// What the widget looks like, drawn at its current size over its window colour.
QImage pictureOf(QWidget& widget);

} // namespace vellumbry::app::testing
