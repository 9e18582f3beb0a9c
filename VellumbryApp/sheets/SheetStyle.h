#pragma once

#include "widgets/FrameParts.h"

#include <QFont>
#include <QString>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QLabel;
class QWidget;

namespace vellumbry::app {

// The type scale the sheets and pages are set in, each a size relative to the body text.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, caption };

QFont textFont(TextStyle style);
QFont monospacedFont(TextStyle style = TextStyle::body);

// A label showing its text exactly as given, wrapped, in a style of the scale.
QLabel* styledLabel(const QString& text, TextStyle style, QWidget* parent);
// The same in the dimmed text colour, for notes under and beside controls.
QLabel* secondaryLabel(const QString& text, TextStyle style, QWidget* parent);
// The one line in the error colour that a sheet shows when an action failed; hidden while empty.
QLabel* errorLine(QWidget* parent);
// Shows the message, or hides the line for an empty one.
void showError(QLabel* line, const QString& message);

// The two buttons at the foot of a sheet, added at the end of its row: "Cancel", which runs
// `dismiss`, and the sheet's default action (named `name` for tests and tools), which the caller
// connects and enables.
struct SheetButtons {
    QPushButton* cancel;
    QPushButton* action;
};
SheetButtons addSheetButtons(
    QHBoxLayout* row, const QString& action, const QString& name, std::function<void()> dismiss, QWidget* parent);

} // namespace vellumbry::app
