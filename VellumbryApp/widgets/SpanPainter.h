#pragma once

#include "widgets/CodeTheme.h"
#include "widgets/CodeTokenizer.h"

#include <QObject>

#include <functional>

class QTextBlock;

namespace vellumbry::app {

class CodeTextEdit;

// Lays ready spans on the blocks of a read-only code view as they come on screen, and on no
// other block: a response body of millions of characters costs what the screen shows. Unlike a
// syntax highlighter it never walks the whole text, not even when the text is set. Lives on the
// main thread with its view.
class SpanPainter : public QObject {
    Q_OBJECT
public:
    using SpanSource = std::function<std::vector<CodeSpan>(const QTextBlock& block)>;

    SpanPainter(CodeTextEdit& view, SpanSource spans);

    // The view shows a new text: no block of it is coloured yet.
    void textReplaced();
    // Colours again with the colours of the view's palette as it is now.
    void refreshColours();
    // Colours the blocks on screen that are not coloured yet. Runs after every scroll and resize.
    void colourVisibleBlocks();

private:
    void paint(QTextBlock& block);

    CodeTextEdit& view_;
    SpanSource spans_;
    CodeFormats formats_;
    // A block whose user state holds the current round is coloured; a new round (new text, new
    // palette) leaves every block uncoloured without touching it.
    int round_ = 1;
};

} // namespace vellumbry::app
