/*
 * Makes the fonts, labels and foot buttons that sheets share. A style becomes a size factor and a
 * weight, applied to the application font or the system's fixed font, so sizes follow the font in
 * use when the call is made. secondaryLabel and errorLine both start from styledLabel and add a
 * tint.
 */
#include "SheetStyle.h"

#include "widgets/Colors.h"
#include "widgets/ThemeTint.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vellumbry::app {

namespace {

struct Scale {
    double factor;
    bool bold;
};

Scale scale(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return { 2.0, true };
    case TextStyle::title:
        return { 1.7, true };
    case TextStyle::title2:
        return { 1.3, false };
    case TextStyle::title3:
        return { 1.15, false };
    case TextStyle::headline:
        return { 1.0, true };
    case TextStyle::body:
        return { 1.0, false };
    case TextStyle::callout:
        return { 0.92, false };
    case TextStyle::caption:
        return { 0.85, false };
    }
    // Reached only for a value outside the enumeration. Without a default label, a compiler can
    // warn when a new style has no case.
    return { 1.0, false };
}

QFont scaled(QFont font, TextStyle style)
{
    const Scale chosen = scale(style);
    // A QFont is sized in points or in pixels, and pointSizeF is -1 for one sized in pixels.
    // Adding 0.5 rounds to the nearest pixel: 13 at the callout factor is 11.96, which gives 12
    // and not 11.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * chosen.factor);
    else
        font.setPixelSize(static_cast<int>(font.pixelSize() * chosen.factor + 0.5));
    // Only ever turns bold on; the other styles keep the weight the font came with.
    if (chosen.bold)
        font.setBold(true);
    return font;
}

} // namespace

QFont textFont(TextStyle style)
{
    return scaled(QApplication::font(), style);
}

QFont monospacedFont(TextStyle style)
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed font comes at its own size; it takes the body size first, then the style's.
    if (QApplication::font().pointSizeF() > 0)
        fixed.setPointSizeF(QApplication::font().pointSizeF());
    return scaled(fixed, style);
}

QLabel* styledLabel(const QString& text, TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, so that text with tags in it is shown as written and not read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(textFont(style));
    return label;
}

QLabel* secondaryLabel(const QString& text, TextStyle style, QWidget* parent)
{
    QLabel* label = styledLabel(text, style, parent);
    tintText(label, ThemeColor::secondaryText());
    return label;
}

QLabel* errorLine(QWidget* parent)
{
    QLabel* line = styledLabel(QString(), TextStyle::callout, parent);
    line->setObjectName(QStringLiteral("error"));
    tintText(line, errorColor);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->hide();
    return line;
}

void showError(QLabel* line, const QString& message)
{
    line->setText(message);
    line->setVisible(!message.isEmpty());
}

SheetButtons addSheetButtons(
    QHBoxLayout* row, const QString& action, const QString& name, std::function<void()> dismiss, QWidget* parent)
{
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Leaves Enter to the action button, which is made the default below.
    cancel->setAutoDefault(false);
    // The parent is the connection's context, so the handler goes when the parent does. dismiss is
    // called without a check and must not be empty.
    QObject::connect(cancel, &QPushButton::clicked, parent, [dismiss = std::move(dismiss)] { dismiss(); });
    row->addWidget(cancel);
    auto* button = new QPushButton(action, parent);
    button->setObjectName(name);
    button->setDefault(true);
    row->addWidget(button);
    return { cancel, button };
}

} // namespace vellumbry::app
