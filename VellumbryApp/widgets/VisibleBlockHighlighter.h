#pragma once

#include "widgets/CodeTheme.h"
#include "widgets/CodeTokenizer.h"

#include <QSyntaxHighlighter>

#include <functional>
#include <optional>

namespace vellumbry::app {

class CodeTextEdit;

// Colours the blocks of a code view that are on screen or close to it, and the others once they
// scroll into view, so that a large text costs what the screen shows and an edit costs its own
// block. The spans of a block come from the owner: a tokenizer for the editor, the ready spans
// of a coloured text for the code view. Lives on the main thread with its editor.
class VisibleBlockHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    using SpanSource = std::function<std::vector<CodeSpan>(const QTextBlock& block)>;

    VisibleBlockHighlighter(CodeTextEdit& editor, SpanSource spans);

    // A text of this many UTF-16 units or more is left as it is: no block is coloured any more.
    void setSizeLimit(std::optional<int> limit) { sizeLimit_ = limit; }
    void setSpanSource(SpanSource spans);
    // Colours again with the colours of the editor's palette as it is now.
    void refreshColours();

    // Colours the blocks on screen that are not coloured yet. Runs after every scroll, resize
    // and edit of the editor.
    void colourVisibleBlocks();

    bool isPastSizeLimit() const;

protected:
    void highlightBlock(const QString& text) override;

private:
    bool isNearView(int blockNumber) const;

    CodeTextEdit& editor_;
    SpanSource spans_;
    std::optional<int> sizeLimit_;
    CodeFormats formats_;
};

} // namespace vellumbry::app
