/*
 * Works out the colours to draw with from a palette: dimmed text, whether the palette is dark, and
 * what a ThemeColor stands for, which draws on the other two.
 */
#include "widgets/ThemeColor.h"

#include <QPalette>

namespace vellumbry::app {

namespace {

QColor mixed(const QColor& front, const QColor& back, float frontShare)
{
    // Linear in each channel: at a share of 0.55, black text (0) over a white window (1) gives
    // 0.45.
    const auto mix = [frontShare](float a, float b) { return a * frontShare + b * (1 - frontShare); };
    return QColor::fromRgbF(
        mix(front.redF(), back.redF()), mix(front.greenF(), back.greenF()), mix(front.blueF(), back.blueF()));
}

} // namespace

bool isDarkPalette(const QPalette& palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

QColor secondaryTextColor(const QPalette& palette)
{
    return mixed(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.55F);
}

QColor ThemeColor::resolve(const QPalette& palette) const
{
    switch (kind_) {
    case Kind::text:
        return palette.color(QPalette::WindowText);
    case Kind::secondaryText:
        return secondaryTextColor(palette);
    case Kind::pair:
        break;
    }
    return isDarkPalette(palette) ? dark_.color() : light_.color();
}

} // namespace vellumbry::app
