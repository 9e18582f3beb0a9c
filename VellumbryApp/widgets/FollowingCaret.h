#pragma once

#include <QString>

class QLineEdit;

namespace vellumbry::app {

// Where a caret lands when the whole text around it is replaced by another program's version:
// it keeps its place in the text around it. A change before it moves it by the change's length,
// a change after it leaves it; a caret inside the part that changed goes to that part's end.
int caretAfterReplacement(const QString& before, const QString& after, int caret);

// Shows a text that came from outside in a field; in the field being typed in, its caret and
// selection follow the text around them (QLineEdit::setText would put the caret at the end).
void replaceKeepingCaret(QLineEdit& field, const QString& text);

} // namespace vellumbry::app
