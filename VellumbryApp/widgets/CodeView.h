#pragma once

#include "widgets/CodeText.h"

#include <QWidget>

class QTextBlock;

namespace vellumbry::app {

class CodeTextEdit;
class FindBar;
class SpanPainter;

// A read-only view of a ready coloured text, such as a response body: selectable, with a find
// bar (Ctrl+F), in the code font. The colours are made beforehand, off the main thread for a
// large text (attributedJSON, colouredCode), and applied block by block as they come on screen.
class CodeView : public QWidget {
    Q_OBJECT
public:
    explicit CodeView(QWidget* parent = nullptr);

    const CodeText& text() const { return text_; }
    // Shows a text. The same text (characters and colours) changes nothing, not even where the
    // view is scrolled to; another one replaces it and scrolls back to the top.
    void setText(CodeText text);

    // The accessible name of the text view; not shown.
    void setLabel(const QString& label);

    CodeTextEdit* textView() const { return edit_; }
    FindBar* findBar() const { return findBar_; }

private:
    std::vector<CodeSpan> spansOf(const QTextBlock& block) const;

    CodeText text_;
    CodeTextEdit* edit_;
    FindBar* findBar_;
    SpanPainter* painter_;
};

} // namespace vellumbry::app
