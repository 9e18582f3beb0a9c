/*
 * Turns Markdown text into a styled, read-only rich text page. The constructor parses the text
 * into blocks_, which build() then lays out as one text block each, while insertSpans() and
 * spanFormat() style the runs inside them. Clicked links leave as linkActivated; the widget itself
 * never navigates.
 */
#include "MarkdownDocument.h"

#include "SheetStyle.h"

#include "widgets/ReadOnlyDocumentAccessible.h"
#include "widgets/ThemeColor.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace vellumbry::app {

namespace {

constexpr qreal blockSpacing = 10;
constexpr qreal headingSpace = 8;
constexpr qreal markerMinimum = 16;
constexpr qreal markerGap = 8;

QTextCharFormat spanFormat(const MarkdownText::Span& span, const QTextCharFormat& base, const QPalette& palette)
{
    // Starting from the base lets styles add up: strong code in a heading keeps the heading's
    // size.
    QTextCharFormat format = base;
    if (span.strong)
        format.setFontWeight(QFont::Bold);
    if (span.emphasis)
        format.setFontItalic(true);
    if (span.code) {
        const QFont fixed = monospacedFont();
        // Only the families are taken from the fixed font, since setting the whole font would also
        // replace the base's size and weight.
        format.setFontFamilies(fixed.families());
        format.setFontFixedPitch(true);
    }
    if (span.link) {
        format.setAnchor(true);
        format.setAnchorHref(span.link->toString(QUrl::FullyEncoded));
        format.setForeground(palette.link());
        format.setFontUnderline(true);
        format.setToolTip(span.link->toString());
    }
    return format;
}

void insertSpans(QTextCursor& cursor, const QString& text, const QTextCharFormat& base, const QPalette& palette)
{
    for (const MarkdownText::Span& span : MarkdownText::spans(text))
        cursor.insertText(span.text, spanFormat(span, base, palette));
}

} // namespace

MarkdownDocument::MarkdownDocument(const QString& text, QWidget* parent)
    : QTextBrowser(parent)
    , blocks_(MarkdownText::blocks(text))
{
    setObjectName(QStringLiteral("markdown"));
    // With this on, QTextBrowser would load a clicked target as its own source in place of the
    // text; anchorClicked is emitted either way.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    viewport()->setAutoFillBackground(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only what the reader made a link gets here; checked again all the same.
        if (const auto target = MarkdownText::linkTarget(url.toString()))
            emit linkActivated(*target);
    });
    build();
    // The first heading of any level, stripped of its markup, names the page for assistive
    // technology; without one no name is set here.
    const auto heading = std::find_if(blocks_.begin(), blocks_.end(),
        [](const MarkdownText::Block& block) { return block.kind == MarkdownText::Block::Kind::heading; });
    if (heading != blocks_.end()) {
        QString title;
        for (const MarkdownText::Span& span : MarkdownText::spans(heading->text))
            title += span.text;
        setAccessibleName(title);
    }
}

QAccessibleInterface* MarkdownDocument::makeAccessibleInterface()
{
    return new ReadOnlyDocumentAccessible(*this);
}

void MarkdownDocument::build()
{
    // setDocument() does not take ownership, so the parent given here is what frees the document.
    auto* made = new QTextDocument(this);
    made->setDocumentMargin(24);
    made->setDefaultFont(textFont(TextStyle::body));
    QTextCursor cursor(made);
    const QPalette colours = palette();

    // One column width serves the items of all lists, so their text lines up: markers 12 and 22
    // wide give 22, and an indent of 30 with the gap.
    qreal markerWidth = markerMinimum;
    const QFontMetricsF metrics(textFont(TextStyle::body));
    for (const MarkdownText::Block& block : blocks_) {
        if (block.kind == MarkdownText::Block::Kind::item)
            markerWidth = std::max(markerWidth, metrics.horizontalAdvance(block.marker));
    }

    bool first = true;
    for (const MarkdownText::Block& block : blocks_) {
        QTextBlockFormat layout;
        layout.setTopMargin(first ? 0 : blockSpacing);
        QTextCharFormat base;
        base.setFont(textFont(TextStyle::body));
        switch (block.kind) {
        case MarkdownText::Block::Kind::heading:
            base.setFont(textFont(block.level == 1 ? TextStyle::title : TextStyle::title3));
            base.setFontWeight(QFont::Bold);
            layout.setHeadingLevel(std::min(block.level, 6));
            // A level 2 heading further down gets 10 + 8 = 18 above it, a level 1 heading there
            // only 10.
            if (block.level != 1 && !first)
                layout.setTopMargin(blockSpacing + headingSpace);
            break;
        case MarkdownText::Block::Kind::item:
            // The marker sits right-aligned in its column, the text after it; wrapped lines line
            // up with the text, not with the marker.
            layout.setLeftMargin(markerWidth + markerGap);
            // Pulls the first line back to the left edge: with a marker width of 16 the margin is
            // 24 and the indent -24, so the marker ends at 16 and the text starts at 24.
            layout.setTextIndent(-(markerWidth + markerGap));
            layout.setTabPositions({ QTextOption::Tab(markerWidth, QTextOption::RightTab),
                QTextOption::Tab(markerWidth + markerGap, QTextOption::LeftTab) });
            break;
        case MarkdownText::Block::Kind::paragraph:
            break;
        }
        // A new QTextDocument already holds one empty block; inserting another for the first entry
        // would leave a blank line on top.
        if (first)
            cursor.setBlockFormat(layout);
        else
            cursor.insertBlock(layout);
        // Gives the block its own base format, so that one without text still takes its height
        // from the right font.
        cursor.setBlockCharFormat(base);
        first = false;
        if (block.kind == MarkdownText::Block::Kind::item) {
            QTextCharFormat marker = base;
            marker.setForeground(secondaryTextColor(colours));
            // The first tab goes to the right-aligned stop, the second to the start of the text.
            cursor.insertText(QStringLiteral("\t") + block.marker + QStringLiteral("\t"), marker);
        }
        insertSpans(cursor, block.text, base, colours);
    }
    setDocument(made);
}

} // namespace vellumbry::app
