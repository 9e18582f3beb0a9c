#include "widgets/FollowingCaret.h"

#include <QLineEdit>

#include <algorithm>

namespace vellumbry::app {

int caretAfterReplacement(const QString& before, const QString& after, int caret)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    if (caret <= prefix)
        return caret;
    if (caret >= before.size() - suffix)
        return static_cast<int>(caret + after.size() - before.size());
    return static_cast<int>(after.size() - suffix);
}

void replaceKeepingCaret(QLineEdit& field, const QString& text)
{
    const QString before = field.text();
    if (before == text)
        return;
    // Only the field being typed in has a caret to keep; any other shows the text as Qt does.
    if (!field.hasFocus()) {
        field.setText(text);
        return;
    }
    const int position = field.cursorPosition();
    const bool selected = field.hasSelectedText();
    const int start = selected ? field.selectionStart() : position;
    const int end = selected ? start + static_cast<int>(field.selectedText().size()) : position;
    // The end a selection was made from is its anchor; the caret stands at the other.
    const int anchor = position == start ? end : start;
    field.setText(text);
    const int newAnchor = caretAfterReplacement(before, text, anchor);
    const int newPosition = caretAfterReplacement(before, text, position);
    if (newAnchor == newPosition) {
        field.setCursorPosition(newPosition);
        return;
    }
    field.setSelection(newAnchor, newPosition - newAnchor);
}

} // namespace vellumbry::app
