/*
 * Builds both palettes from a short list of colours each. The two public functions differ only in
 * the Scheme they fill in; paletteOf() spreads its nine colours over the palette's roles and
 * derives the bevel shades from the button colour.
 */
#include "support/Palettes.h"

namespace vellumbry::app::testing {

namespace {

// Filled by position in lightPalette() and darkPalette(), so the order of the fields matters: two
// swapped colours still compile.
struct Scheme {
    QColor window;
    QColor windowText;
    QColor base;
    QColor alternateBase;
    QColor button;
    QColor highlight;
    QColor highlightedText;
    QColor disabledText;
    QColor link;
};

QPalette paletteOf(const Scheme& scheme)
{
    QPalette palette;
    palette.setColor(QPalette::Window, scheme.window);
    palette.setColor(QPalette::WindowText, scheme.windowText);
    palette.setColor(QPalette::Base, scheme.base);
    palette.setColor(QPalette::AlternateBase, scheme.alternateBase);
    palette.setColor(QPalette::ToolTipBase, scheme.base);
    palette.setColor(QPalette::ToolTipText, scheme.windowText);
    palette.setColor(QPalette::PlaceholderText, scheme.disabledText);
    palette.setColor(QPalette::Text, scheme.windowText);
    palette.setColor(QPalette::Button, scheme.button);
    palette.setColor(QPalette::ButtonText, scheme.windowText);
    palette.setColor(QPalette::BrightText, Qt::red);
    // The factors are percentages of brightness: the dark button's 0x3A (58) becomes 87 at
    // lighter(150), while the light button's 0xE6 (230) would pass 255 and ends as white.
    palette.setColor(QPalette::Light, scheme.button.lighter(150));
    palette.setColor(QPalette::Midlight, scheme.button.lighter(125));
    palette.setColor(QPalette::Mid, scheme.button.darker(130));
    palette.setColor(QPalette::Dark, scheme.button.darker(160));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, scheme.highlight);
    palette.setColor(QPalette::HighlightedText, scheme.highlightedText);
    palette.setColor(QPalette::Link, scheme.link);
    // Must follow the calls above: setColor() without a group sets all groups, the disabled one
    // included, and would overwrite these greys.
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, scheme.disabledText);
    return palette;
}

} // namespace

QPalette lightPalette()
{
    return paletteOf({ QColor(0xEF, 0xEF, 0xEF), QColor(0x1E, 0x1E, 0x1E), Qt::white, QColor(0xF5, 0xF5, 0xF5),
        QColor(0xE6, 0xE6, 0xE6), QColor(0x30, 0x8C, 0xC6), Qt::white, QColor(0x9A, 0x9A, 0x9A),
        QColor(0x00, 0x55, 0xCC) });
}

QPalette darkPalette()
{
    return paletteOf({ QColor(0x2B, 0x2B, 0x2B), QColor(0xEC, 0xEC, 0xEC), QColor(0x1E, 0x1E, 0x1E),
        QColor(0x26, 0x26, 0x26), QColor(0x3A, 0x3A, 0x3A), QColor(0x2A, 0x82, 0xDA), Qt::white,
        QColor(0x80, 0x80, 0x80), QColor(0x5A, 0xA9, 0xFF) });
}

} // namespace vellumbry::app::testing
