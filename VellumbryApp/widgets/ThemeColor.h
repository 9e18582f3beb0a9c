#pragma once

#include <QColor>

class QPalette;

namespace vellumbry::app {

// A colour given as sRGB components between 0 and 1, opaque.
struct SRGB {
    float red = 0;
    float green = 0;
    float blue = 0;

    QColor color() const { return QColor::fromRgbF(red, green, blue); }
    friend constexpr bool operator==(const SRGB&, const SRGB&) = default;
};

// A colour that follows light and dark: a fixed pair of colours, or one of the running palette's
// text colours. Widgets resolve it against the palette they draw with, so a dark palette picks
// the dark variant, and a palette change only needs a new resolve.
class ThemeColor {
public:
    static constexpr ThemeColor plain(SRGB color) { return ThemeColor(Kind::pair, color, color); }
    static constexpr ThemeColor adaptive(SRGB light, SRGB dark) { return ThemeColor(Kind::pair, light, dark); }
    // The palette's own text colour.
    static constexpr ThemeColor text() { return ThemeColor(Kind::text, {}, {}); }
    // The palette's dimmed text colour, for secondary labels, comments and punctuation.
    static constexpr ThemeColor secondaryText() { return ThemeColor(Kind::secondaryText, {}, {}); }

    QColor resolve(const QPalette& palette) const;

    friend constexpr bool operator==(const ThemeColor&, const ThemeColor&) = default;

private:
    enum class Kind { pair, text, secondaryText };
    constexpr ThemeColor(Kind kind, SRGB light, SRGB dark)
        : kind_(kind)
        , light_(light)
        , dark_(dark)
    {
    }

    Kind kind_;
    SRGB light_;
    SRGB dark_;
};

// A palette is dark when its window is darker than its text.
bool isDarkPalette(const QPalette& palette);

// The dimmed text colour of a palette: its text drawn at part strength over its window, opaque,
// so that it reads the same on every background the palette paints.
QColor secondaryTextColor(const QPalette& palette);

} // namespace vellumbry::app
