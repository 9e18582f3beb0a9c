#include "request/SplitGeometry.h"

#include <cmath>

namespace vellumbry::app {

int SplitGeometry::leftWidth(double fraction, int total, int least)
{
    if (total <= 0)
        return leftMin;
    const long most = total - rightMin - divider;
    // Whole pixels; rounding keeps 0.55 × 1000 at 550 where its binary form is a hair below.
    long candidate = std::min(std::lround(fraction * total), most);
    // What the content needs, as far as the right pane keeps its minimum; leftMin in any case.
    if (candidate < least)
        candidate = std::min(long(least), most);
    return static_cast<int>(std::max(candidate, long(leftMin)));
}

double SplitGeometry::draggedFraction(double fraction, int startWidth, int translation, int total, int least)
{
    if (total <= 0)
        return fraction;
    return double(leftWidth(double(startWidth + translation) / total, total, least)) / total;
}

double SplitGeometry::steppedFraction(double fraction, int direction, int total, int least)
{
    return chosenFraction(fraction, fraction + direction * step, total, least);
}

double SplitGeometry::chosenFraction(double fraction, double wanted, int total, int least)
{
    if (total <= 0 || !std::isfinite(wanted))
        return fraction;
    return double(leftWidth(wanted, total, least)) / total;
}

QString SplitGeometry::percentText(double fraction)
{
    return QStringLiteral("%1 percent").arg(static_cast<long long>(std::trunc(fraction * 100)));
}

double SplitGeometry::sanitized(double stored)
{
    if (!std::isfinite(stored) || stored <= 0 || stored >= 1)
        return defaultFraction;
    return stored;
}

} // namespace vellumbry::app
