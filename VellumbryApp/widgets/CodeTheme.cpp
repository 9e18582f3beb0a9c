/*
 * Decides how code looks: a theme colour for each role, ready character formats for a given
 * palette, and the font. codeFormats resolves each role's colour against the palette it is given,
 * so its result has to be made again when the palette changes.
 */
#include "widgets/CodeTheme.h"

#include "widgets/Colors.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace vellumbry::app {

ThemeColor codeColor(CodeRole role)
{
    switch (role) {
    case CodeRole::key:
        return SystemColor::purple;
    case CodeRole::string:
        return SystemColor::red;
    case CodeRole::number:
        return SystemColor::blue;
    case CodeRole::keyword:
        return SystemColor::orange;
    case CodeRole::secondary:
        return ThemeColor::secondaryText();
    case CodeRole::variable:
        return SystemColor::teal;
    case CodeRole::text:
        break;
    }
    return ThemeColor::text();
}

CodeFormats codeFormats(const QPalette& palette)
{
    CodeFormats formats;
    // The index is the role's numeric value, so the array's size must match the number of CodeRole
    // enumerators.
    for (std::size_t role = 0; role < formats.size(); ++role)
        formats[role].setForeground(codeColor(static_cast<CodeRole>(role)).resolve(palette));
    return formats;
}

QFont codeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont application = QGuiApplication::font();
    // A font whose size was set in pixels reports a point size of -1, so the pixel size is copied
    // instead.
    if (application.pointSizeF() > 0)
        font.setPointSizeF(application.pointSizeF());
    else
        font.setPixelSize(application.pixelSize());
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace vellumbry::app
