#include "request/SplitGeometry.h"

#include <cmath>

namespace vellumbry::app {

int SplitGeometry::leftWidth(double fraction, int total)
{
    if (total <= 0)
        return leftMin;
    // Whole pixels; rounding keeps 0.55 × 1000 at 550 where its binary form is a hair below.
    const long candidate = std::min(std::lround(fraction * total), long(total - rightMin - divider));
    if (candidate < leftMin)
        return leftMin;
    return static_cast<int>(candidate);
}

double SplitGeometry::draggedFraction(double fraction, int startWidth, int translation, int total)
{
    if (total <= 0)
        return fraction;
    return double(leftWidth(double(startWidth + translation) / total, total)) / total;
}

double SplitGeometry::steppedFraction(double fraction, int direction, int total)
{
    return chosenFraction(fraction, fraction + direction * step, total);
}

double SplitGeometry::chosenFraction(double fraction, double wanted, int total)
{
    if (total <= 0 || !std::isfinite(wanted))
        return fraction;
    return double(leftWidth(wanted, total)) / total;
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
