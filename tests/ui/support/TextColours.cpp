/*
 * Reads the colour from the extra formats on the block's layout, where a QSyntaxHighlighter puts
 * them, not from the document's own character formats.
 */
#include "support/TextColours.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

namespace vellumbry::app::testing {

std::optional<QColor> colourAt(const QPlainTextEdit& view, int position)
{
    const QTextBlock block = view.document()->findBlock(position);
    if (!block.isValid() || !block.layout())
        return std::nullopt;
    const int inBlock = position - block.position();
    std::optional<QColor> colour;
    // Of overlapping ranges, the last with a foreground wins; a range's end is exclusive.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (inBlock >= range.start && inBlock < range.start + range.length
            && range.format.hasProperty(QTextFormat::ForegroundBrush))
            colour = range.format.foreground().color();
    }
    return colour;
}

} // namespace vellumbry::app::testing
