/*
 * Colours only the visible blocks of a code view, marking each with the current round in its user
 * state. New text or a new palette raises the round, which makes older marks stale, and the view's
 * settled signal brings colourVisibleBlocks back.
 */
#include "widgets/SpanPainter.h"

#include "widgets/CodeTextEdit.h"
#include "widgets/CodeTheme.h"

#include <QTextBlock>
#include <QTextLayout>

namespace vellumbry::app {

SpanPainter::SpanPainter(CodeTextEdit& view, SpanSource spans)
    : QObject(&view)
    , view_(view)
    , spans_(std::move(spans))
{
    refreshColours();
    connect(&view, &CodeTextEdit::settled, this, &SpanPainter::colourVisibleBlocks);
}

void SpanPainter::textReplaced()
{
    ++round_;
    colourVisibleBlocks();
}

void SpanPainter::refreshColours()
{
    formats_ = codeFormats(view_.palette());
    ++round_;
    colourVisibleBlocks();
}

void SpanPainter::colourVisibleBlocks()
{
    const auto [first, last] = view_.visibleBlockRange();
    for (QTextBlock block = view_.document()->findBlockByNumber(first); block.isValid() && block.blockNumber() <= last;
         block = block.next()) {
        // A block never painted has state -1, which matches no round.
        if (block.userState() != round_)
            paint(block);
    }
}

void SpanPainter::paint(QTextBlock& block)
{
    QList<QTextLayout::FormatRange> ranges;
    for (const CodeSpan& span : spans_(block))
        ranges.append({ span.start, span.length, formats_[static_cast<std::size_t>(span.role)] });
    block.layout()->setFormats(ranges);
    block.setUserState(round_);
    // Formats set directly on a layout do not repaint by themselves; this asks for it.
    view_.document()->markContentsDirty(block.position(), block.length());
}

} // namespace vellumbry::app
