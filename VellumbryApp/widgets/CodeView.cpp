/*
 * Shows a finished CodeText in a read-only text edit with a find bar above it. setText stores the
 * text and its spans and fills the edit; the painter then asks spansOf for the colours of single
 * blocks. The stored spans and the edit's document must describe the same text, since block
 * positions are used directly as span positions.
 */
#include "widgets/CodeView.h"

#include "widgets/CodeTextEdit.h"
#include "widgets/FindBar.h"
#include "widgets/SpanPainter.h"

#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace vellumbry::app {

CodeView::CodeView(QWidget* parent)
    : QWidget(parent)
    , edit_(new CodeTextEdit(this))
    , findBar_(new FindBar(*edit_, this))
{
    edit_->setReadOnly(true);
    // Set after setReadOnly, which chooses interaction flags of its own.
    edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit_->setUndoRedoEnabled(false);
    painter_ = new SpanPainter(*edit_, [this](const QTextBlock& block) { return spansOf(block); });

    findBar_->placeAbove(*edit_, *this);
    setFocusProxy(edit_);

    connect(edit_, &CodeTextEdit::paletteChanged, painter_, &SpanPainter::refreshColours);
}

void CodeView::setText(CodeText text)
{
    // Done before the comparison, because the stored text has its line breaks converted too.
    text = withLineFeeds(std::move(text));
    if (text == text_)
        return;
    // Stored before the edit is filled, since spansOf reads text_ and must not meet the new
    // document with the old spans.
    text_ = std::move(text);
    edit_->setPlainText(text_.text);
    edit_->verticalScrollBar()->setValue(0);
    edit_->horizontalScrollBar()->setValue(0);
    painter_->textReplaced();
}

void CodeView::setLabel(const QString& label)
{
    edit_->setAccessibleName(label);
}

std::vector<CodeSpan> CodeView::spansOf(const QTextBlock& block) const
{
    // Block positions are positions in the text: it has no CR, and every other break is one
    // character in both.
    const int start = block.position();
    const int end = start + block.length();
    const auto& spans = text_.spans;
    // The first span that ends after the block's start. The binary search relies on the spans
    // being in order and apart.
    auto span = std::upper_bound(spans.begin(), spans.end(), start,
        [](int position, const CodeSpan& candidate) { return position < candidate.end(); });
    std::vector<CodeSpan> inBlock;
    for (; span != spans.end() && span->start < end; ++span) {
        // A span over several blocks is cut to this one: span 3 to 10 in a block from 5 to 9
        // becomes start 0, length 4.
        const int from = std::max(span->start, start);
        const int to = std::min(span->end(), end);
        if (to > from)
            inBlock.push_back({ from - start, to - from, span->role });
    }
    return inBlock;
}

} // namespace vellumbry::app
