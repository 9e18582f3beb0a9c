#pragma once

#include <QString>

#include <string>
#include <string_view>

class QLabel;
class QWidget;

namespace vellumbry::app {

// The Kit's texts are UTF-8; the windows convert at their edge and nowhere else.
QString qString(std::string_view utf8);
std::string utf8(const QString& text);

// A label that shows its text exactly as given. Qt labels guess rich text from the first tags
// they see; a header value or a file name must never be taken for markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

// A tool tip that shows `text` exactly, its line breaks kept. Qt takes tool tips that look like
// markup for rich text, so the text goes in escaped.
QString plainToolTip(const QString& text);
// The widget's tool tip, and its description for assistive technology: the same text, plain.
// (Qt describes a widget by its tool tip as it stands, markup and all, where no description is
// set.)
void setPlainToolTip(QWidget* widget, const QString& text);

} // namespace vellumbry::app
