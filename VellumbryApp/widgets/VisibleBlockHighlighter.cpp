#include "widgets/VisibleBlockHighlighter.h"

#include "widgets/CodeTextEdit.h"
#include "widgets/CodeTheme.h"

#include <QTextBlock>

namespace vellumbry::app {

namespace {

// A block's state: coloured for its present text, or waiting to come into view.
constexpr int pendingState = 0;
constexpr int colouredState = 1;
// Blocks this far above and below the screen are coloured with it, so a short scroll shows
// colour at once.
constexpr int viewMargin = 40;

} // namespace

VisibleBlockHighlighter::VisibleBlockHighlighter(CodeTextEdit& editor, SpanSource spans)
    : QSyntaxHighlighter(&editor)
    , editor_(editor)
    , spans_(std::move(spans))
{
    formats_ = codeFormats(editor.palette());
    // Scrolls, resizes and edits all end in an update of the editor; colour what came into view
    // once the editor has settled.
    connect(&editor, &CodeTextEdit::settled, this, &VisibleBlockHighlighter::colourVisibleBlocks);
    setDocument(editor.document());
}

void VisibleBlockHighlighter::setSpanSource(SpanSource spans)
{
    spans_ = std::move(spans);
    rehighlight();
}

void VisibleBlockHighlighter::refreshColours()
{
    formats_ = codeFormats(editor_.palette());
    if (!isPastSizeLimit())
        rehighlight();
}

bool VisibleBlockHighlighter::isPastSizeLimit() const
{
    // The document counts one more character than its text: the final paragraph separator.
    return sizeLimit_ && document() && document()->characterCount() - 1 >= *sizeLimit_;
}

void VisibleBlockHighlighter::colourVisibleBlocks()
{
    if (!document() || isPastSizeLimit())
        return;
    const auto [first, last] = editor_.visibleBlockRange();
    for (QTextBlock block = document()->findBlockByNumber(first); block.isValid() && block.blockNumber() <= last;
         block = block.next()) {
        // Colouring one block goes on into the next ones that change with it.
        if (block.userState() != colouredState)
            rehighlightBlock(block);
    }
}

bool VisibleBlockHighlighter::isNearView(int blockNumber) const
{
    const auto [first, last] = editor_.visibleBlockRange();
    return blockNumber >= first - viewMargin && blockNumber <= last + viewMargin;
}

void VisibleBlockHighlighter::highlightBlock(const QString&)
{
    const QTextBlock block = currentBlock();
    if (isPastSizeLimit() || !isNearView(block.blockNumber())) {
        setCurrentBlockState(pendingState);
        return;
    }
    for (const CodeSpan& span : spans_(block))
        setFormat(span.start, span.length, formats_[static_cast<std::size_t>(span.role)]);
    setCurrentBlockState(colouredState);
}

} // namespace vellumbry::app
