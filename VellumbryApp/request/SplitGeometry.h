#pragma once

#include <QString>

namespace vellumbry::app {

// The arithmetic of the request screen's side-by-side layout: the request editor on the left,
// the response on the right, a one-pixel divider between them. The left pane's share of the
// width (the fraction) is what the user's drag leaves behind; every width is clamped so that
// neither pane gets narrower than its minimum. The left pane's minimum is `least` where its
// content needs more than leftMin (its row of tabs), as far as the right pane keeps rightMin.
struct SplitGeometry {
    static constexpr int leftMin = 380;
    static constexpr int rightMin = 320;
    static constexpr int divider = 1;
    static constexpr double defaultFraction = 0.5;
    // One step of the keyboard and of assistive technologies.
    static constexpr double step = 0.05;

    // The left pane's width for a fraction of a total width; leftMin before the width is known.
    static int leftWidth(double fraction, int total, int least = leftMin);
    // The fraction after a drag that started at `startWidth` and moved by `translation`; the
    // fraction unchanged while the width is unknown.
    static double draggedFraction(double fraction, int startWidth, int translation, int total, int least = leftMin);
    // The fraction after one step up or down (+1, -1), clamped like a drag.
    static double steppedFraction(double fraction, int direction, int total, int least = leftMin);
    // The fraction nearest to the one asked for (by assistive technology), clamped like a drag;
    // the current one while the width is unknown.
    static double chosenFraction(double fraction, double wanted, int total, int least = leftMin);
    // Whether both panes fit side by side; below this width the response goes below instead.
    static bool fits(int total) { return total >= leftMin + divider + rightMin; }
    // "67 percent": the fraction as assistive technologies read it, cut to a whole number.
    static QString percentText(double fraction);
    // A stored value that is no fraction at all (absent, not a number, outside 0…1) reads as the
    // default.
    static double sanitized(double stored);
};

} // namespace vellumbry::app
