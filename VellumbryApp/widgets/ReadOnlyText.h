#pragma once

#include "widgets/TextUnits.h"

namespace vellumbry::app {

// The text interface of a text that can be read but not selected, moved through with a caret or
// pointed at: what holds it gives its characters, and the rest does nothing. Its characters,
// words, sentences and lines are looked up in its whole text.
class ReadOnlyText : public WholeTextUnits {
public:
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
};

} // namespace vellumbry::app
