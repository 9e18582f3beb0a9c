/*
 * Makes a semibold heading label in plain text format, so that markup characters in the text
 * appear as they are.
 */
#include "widgets/SectionTitle.h"

namespace vellumbry::app {

SectionTitle::SectionTitle(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    QFont heading = font();
    heading.setWeight(QFont::DemiBold);
    setFont(heading);
    setContentsMargins(0, 6, 0, 0);
    setAccessibleName(text);
}

} // namespace vellumbry::app
