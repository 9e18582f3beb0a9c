/*
 * Converts between UTF-8 and QString with explicit sizes, and gives labels and tool tips text that
 * Qt shows as characters and does not parse as markup.
 */
#include "widgets/PlainText.h"

#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace vellumbry::app {

QString qString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The format comes before the text, so the text never passes through the label's automatic
    // format detection.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plainToolTip(const QString& text)
{
    // Empty stays empty, which means no tool tip; the conversion would wrap even an empty text in
    // tags.
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainToolTip(QWidget* widget, const QString& text)
{
    widget->setToolTip(plainToolTip(text));
    widget->setAccessibleDescription(text);
}

} // namespace vellumbry::app
