/*
 * Draws a read-only text as wrapped, coloured rows and moves a caret and a selection through it.
 * The text, caret and selection are counted in UTF-8 bytes, a line's layout in UTF-16 units, and
 * OffsetWalker converts wherever the two meet. layout() makes a display line's layout on first use
 * and keeps it in a map; painting, hit testing, scrolling and caret moves by rows share it, and a
 * paint ends by dropping those far from the screen. The screen's place is top_, a line and a
 * wrapped row in it, while the scroll bar counts lines. A new text, size, font or palette must
 * drop the layouts before updateScrollBar, which measures rows from them.
 */
#include "response/BodyTextView.h"

#include "response/BodyTextAccessible.h"
#include "response/ShownTextOffsets.h"
#include "widgets/CodeTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vellumbry::app {

namespace {

// The text sits inset from the view's edges, as in the code view.
constexpr int insetAcross = 6;
constexpr int insetDown = 8;
// Layouts kept above and below the screen, so that scrolling back a little lays nothing out again.
constexpr std::size_t keptAround = 64;

// The bottom of the last wrapped row, but at least one plain row, so that a loop adding up heights
// moves down at each line.
qreal layoutHeight(const QTextLayout& layout, qreal rowHeight)
{
    if (layout.lineCount() == 0)
        return rowHeight;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return std::max(last.y() + last.height(), rowHeight);
}

} // namespace

// text_ starts as an empty text instead of null, so the methods use it without a check.
// updateScrollBar already lays out lines from the end of it, so even an empty text has to count at
// least one line.
BodyTextView::BodyTextView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , text_(std::make_shared<const ShownText>())
    , copier_([](const QString& text) { QApplication::clipboard()->setText(text); })
{
    setFont(codeFont());
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Lines wrap to the width of the view, so there is nothing to scroll to sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    // No background of its own: the text sits on the window like the rest of the screen.
    viewport()->setBackgroundRole(QPalette::Window);
    setBackgroundRole(QPalette::Window);
    updateScrollBar();
}

BodyTextView::~BodyTextView() = default;

// Null stands for an empty text. The same object returns early and so keeps the place, the
// selection and the layouts.
void BodyTextView::setText(std::shared_ptr<const ShownText> text)
{
    if (!text)
        text = std::make_shared<const ShownText>();
    if (text == text_)
        return;
    text_ = std::move(text);
    // Comes before updateScrollBar, which would otherwise count the wrapped rows of the old text
    // under the same line numbers.
    dropLayouts();
    top_ = {};
    anchor_ = cursor_ = 0;
    updateScrollBar();
    viewport()->update();
    emit selectionChanged();
    BodyTextAccessible::selectionMoved(*this);
}

qreal BodyTextView::rowHeight() const
{
    return QFontMetricsF(font()).lineSpacing();
}

// The width rows wrap to: a viewport of 400 gives 388. The floor of 20 keeps it positive while the
// view is tiny or not yet sized.
int BodyTextView::contentWidth() const
{
    return std::max(viewport()->width() - 2 * insetAcross, 20);
}

// Whole rows only: a viewport 316 high with rows of 20 gives (316 - 16) / 20 = 15, and a part of a
// row is cut off. At least 1, since paging and scrolling count with it.
int BodyTextView::visibleRows() const
{
    return std::max(1, static_cast<int>((viewport()->height() - 2 * insetDown) / rowHeight()));
}

// Looks the line up and lays it out on a miss. The reference lasts until the layout is erased:
// further calls only add to the map, so a caller may hold several, but not across dropLayouts or
// forgetFarLayouts.
QTextLayout& BodyTextView::layout(std::size_t line)
{
    auto found = layouts_.find(line);
    if (found != layouts_.end())
        return *found->second;

    const std::string_view bytes = text_->line(line);
    const std::size_t start = text_->lineStart(line);
    auto made = std::make_unique<QTextLayout>(
        QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())), font(), viewport());
    QTextOption option;
    // Breaks between words where it can and inside a word wider than the view, as there is no
    // scrolling sideways to reach the rest.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * 4);
    made->setTextOption(option);
    made->setCacheEnabled(true);

    // Runs count bytes from the start of the text, formats count UTF-16 units from the start of
    // the line. In a line "aé=xyz" a run over "xyz" starts at byte 4, as é takes two, and becomes
    // start 3, length 3. A run must not begin before the line, for the subtraction is unsigned.
    QList<QTextLayout::FormatRange> ranges;
    OffsetWalker walker(bytes);
    for (const ShownRun& run : text_->runs(start, start + bytes.size())) {
        QTextLayout::FormatRange range;
        range.start = walker.utf16At(run.start - start);
        range.length = walker.utf16At(run.start - start + run.length) - range.start;
        // The colour is fixed here from the present palette, which is why a palette change has to
        // drop the layouts.
        range.format.setForeground(codeColor(run.role).resolve(palette()));
        ranges.append(range);
    }
    made->setFormats(ranges);

    // Rows are stacked from y = 0, so a row's y is its distance from the top of its own line;
    // painting and hit testing subtract it to find where the line begins. createLine gives an
    // invalid row once the text is used up.
    made->beginLayout();
    qreal y = 0;
    for (QTextLine row = made->createLine(); row.isValid(); row = made->createLine()) {
        row.setLineWidth(contentWidth());
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    made->endLayout();
    return *layouts_.emplace(line, std::move(made)).first->second;
}

// Looks at the screen's layouts alone: one that rowAround has set aside does not count.
bool BodyTextView::isLaidOut(std::size_t line) const
{
    return layouts_.count(line) > 0;
}

int BodyTextView::layoutRowCount(std::size_t line)
{
    return layout(line).lineCount();
}

// Clears the layout set aside for rowAround too, or it would go on answering with the rows of an
// old text or width. The line number left in asked_ does no harm, as the pointer is tested first.
void BodyTextView::dropLayouts()
{
    layouts_.clear();
    asked_.second.reset();
}

void BodyTextView::forgetFarLayouts()
{
    const std::size_t from = top_.line > keptAround ? top_.line - keptAround : 0;
    const std::size_t to = top_.line + static_cast<std::size_t>(visibleRows()) + keptAround;
    layouts_.erase(layouts_.begin(), layouts_.lower_bound(from));
    layouts_.erase(layouts_.upper_bound(to), layouts_.end());
}

// The furthest place the view may scroll to, with the last row of the text at the bottom. With 10
// rows visible and last lines of 6, 5 and 2 rows, 10 - 2 - 5 leaves 3, so the top is row 3 of the
// line with 6. A text that fits gives the very start.
BodyTextView::Position BodyTextView::lastTop()
{
    // Walks back from the end until the rows below fill the screen; never more than a screenful.
    int needed = visibleRows();
    std::size_t line = text_->lineCount() - 1;
    while (true) {
        const int rows = rowCount(line);
        if (rows >= needed)
            return { line, rows - needed };
        if (line == 0)
            return {};
        needed -= rows;
        --line;
    }
}

// Fits the bar to the text and pulls top_ back if it now lies past the last top. The range counts
// display lines, not rows, since counting rows would mean laying out the whole text.
void BodyTextView::updateScrollBar()
{
    const Position last = lastTop();
    // Setting the range or value can call scrollContentsBy, which would put top_ at row 0 of its
    // line. The flag holds it off, so a place inside a wrapped line survives.
    movingScrollBar_ = true;
    verticalScrollBar()->setRange(0, static_cast<int>(last.line));
    verticalScrollBar()->setPageStep(visibleRows());
    verticalScrollBar()->setSingleStep(1);
    if (top_ > last)
        top_ = last;
    verticalScrollBar()->setValue(static_cast<int>(top_.line));
    movingScrollBar_ = false;
}

// Takes a place past the end and stops at the last top. The repaint is asked for here because a
// move within one wrapped line leaves the bar's value as it was.
void BodyTextView::scrollTo(Position position)
{
    const Position last = lastTop();
    top_ = std::min(position, last);
    movingScrollBar_ = true;
    verticalScrollBar()->setValue(static_cast<int>(top_.line));
    movingScrollBar_ = false;
    viewport()->update();
}

// Walks from line to line, laying out just those it passes, and stops at either end of the text.
void BodyTextView::scrollByRows(int rows)
{
    Position position = top_;
    while (rows > 0) {
        const int left = rowCount(position.line) - position.row;
        if (rows < left) {
            position.row += rows;
            break;
        }
        if (position.line + 1 >= text_->lineCount()) {
            position.row = rowCount(position.line) - 1;
            break;
        }
        // Uses up the rows left in this line. From row 3 of a 5-row line, 4 rows down leaves 2,
        // which end on row 2 of the next line if it is long enough.
        rows -= left;
        ++position.line;
        position.row = 0;
    }
    while (rows < 0) {
        if (-rows <= position.row) {
            position.row += rows;
            break;
        }
        if (position.line == 0) {
            position.row = 0;
            break;
        }
        // The extra one is the step onto the last row of the line above. From row 1, 4 rows up
        // leaves 2, counted from that last row.
        rows += position.row + 1;
        --position.line;
        position.row = rowCount(position.line) - 1;
    }
    scrollTo(position);
}

// Runs when the user moves the bar. The bar knows lines only, so the view starts at the first row
// of the line.
void BodyTextView::scrollContentsBy(int, int)
{
    if (movingScrollBar_)
        return;
    top_ = { static_cast<std::size_t>(verticalScrollBar()->value()), 0 };
    viewport()->update();
}

void BodyTextView::reveal(std::size_t offset)
{
    const std::size_t line = text_->lineAt(offset);
    const std::size_t shownLines = static_cast<std::size_t>(visibleRows());
    // A line already in the upper half stays where it is, with each line counted as one row. The
    // top line is left out when its first rows are scrolled off, as the offset may be in them.
    if (line >= top_.line && line < top_.line + shownLines / 2 && !(line == top_.line && top_.row > 0)) {
        viewport()->update();
        return;
    }
    scrollTo({ line > shownLines / 2 ? line - shownLines / 2 : 0, 0 });
}

void BodyTextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setFont(font());
    // The colour of text that no run covers.
    painter.setPen(palette().color(QPalette::Text));
    const auto [selectionStart, selectionEnd] = selection();
    const qreal bottom = viewport()->height();
    const qreal rows = rowHeight();
    qreal y = insetDown;
    // The top line is drawn from its own beginning, moved up until row top_.row meets the inset:
    // row 2 with rows of 20 starts at 8 - 40 = -32. After a wider layout the line may have fewer
    // rows than that, and it is then drawn unshifted.
    if (top_.row > 0) {
        QTextLayout& first = layout(top_.line);
        if (top_.row < first.lineCount())
            y -= first.lineAt(top_.row).y();
    }
    for (std::size_t line = top_.line; line < text_->lineCount() && y < bottom; ++line) {
        QTextLayout& shown = layout(line);
        const qreal height = layoutHeight(shown, rows);
        if (y + height >= 0) {
            QList<QTextLayout::FormatRange> selections;
            const std::size_t start = text_->lineStart(line);
            const std::size_t end = start + text_->line(line).size();
            // Half-open ranges overlap. The line's end leaves out its line feed, so a selection of
            // the line feed alone paints nothing.
            if (selectionEnd > start && selectionStart < end) {
                OffsetWalker walker(text_->line(line));
                QTextLayout::FormatRange selected;
                // Clips the selection to this line and makes it relative: 90 to 130 on a line from
                // 100 to 120 becomes 0 to 20.
                selected.start = walker.utf16At(std::max(selectionStart, start) - start);
                selected.length = walker.utf16At(std::min(selectionEnd, end) - start) - selected.start;
                selected.format.setBackground(palette().brush(QPalette::Highlight));
                selected.format.setForeground(palette().brush(QPalette::HighlightedText));
                selections.append(selected);
            }
            shown.draw(&painter, QPointF(insetAcross, y), selections, event->rect());
            // Where a long line was cut in two, one offset is both the end of a line and the start
            // of the next. lineAt settles on one of them, so the caret is drawn once.
            if (hasFocus() && text_->lineAt(cursor_) == line)
                shown.drawCursor(&painter, QPointF(insetAcross, y),
                    OffsetWalker(text_->line(line)).utf16At(cursor_ - start), 1);
        }
        y += height;
    }
    // Comes after the loop, when the references into the map are no longer used.
    forgetFarLayouts();
}

// The caret is drawn only with the focus, so gaining or losing it needs a repaint.
void BodyTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void BodyTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// A new width wraps the lines anew, so the old rows go before the scroll bar is measured. top_
// keeps its line and row unless they now lie past the last top.
void BodyTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    dropLayouts();
    updateScrollBar();
}

void BodyTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        dropLayouts();
        updateScrollBar();
        viewport()->update();
    }
}

void BodyTextView::wheelEvent(QWheelEvent* event)
{
    // Touchpads may report pixels, rounded here to whole rows: 45 pixels with rows of 20 give 2.
    // Otherwise a wheel notch is 120 units and moves by the system's number of lines.
    const QPoint pixels = event->pixelDelta();
    const int rows = !pixels.isNull() ? static_cast<int>(std::lround(pixels.y() / rowHeight()))
                                      : event->angleDelta().y() / 120 * QApplication::wheelScrollLines();
    // A positive delta means away from the user, towards the start of the text, hence the minus.
    if (rows != 0)
        scrollByRows(-rows);
    event->accept();
}

void BodyTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    const std::optional<CaretMove> move = caretMove(*event);
    if (!move) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // A run of up and down moves shares one goal column; another kind of move forgets it, so the
    // next run starts from where the caret then is.
    const bool vertical = move->kind == CaretMove::Kind::rows;
    if (!vertical)
        goalX_.reset();
    const std::size_t to = movedCaret(*move);
    // Without Shift the anchor goes along with the caret, which ends the selection; with Shift it
    // stays and the selection grows from it.
    setSelection(move->select ? anchor_ : to, to);
    revealCaret();
    event->accept();
}

std::optional<BodyTextView::CaretMove> BodyTextView::caretMove(const QKeyEvent& event) const
{
    using Kind = CaretMove::Kind;
    // One row less than the screen, so that a row of the old page stays in sight: 30 rows page by
    // 29.
    const int page = std::max(1, visibleRows() - 1);
    struct Binding {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        CaretMove caret;
    };
    // Standard keys let the platform decide which keys make a move. The sign of the number is the
    // direction; for rows its size counts as well.
    const Binding bindings[] = {
        { QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, { Kind::character, 1 } },
        { QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, { Kind::character, -1 } },
        { QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, { Kind::word, 1 } },
        { QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, { Kind::word, -1 } },
        { QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, { Kind::rows, 1 } },
        { QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, { Kind::rows, -1 } },
        { QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, { Kind::rows, page } },
        { QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, { Kind::rows, -page } },
        { QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, { Kind::rowEdge, -1 } },
        { QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, { Kind::rowEdge, 1 } },
        { QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, { Kind::textEdge, -1 } },
        { QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, { Kind::textEdge, 1 } },
    };
    for (const Binding& binding : bindings) {
        if (event.matches(binding.move))
            return binding.caret;
        if (event.matches(binding.select)) {
            CaretMove selecting = binding.caret;
            selecting.select = true;
            return selecting;
        }
    }
    // Space pages down, as in a browser's page.
    if (event.key() == Qt::Key_Space && !(event.modifiers() & ~Qt::ShiftModifier))
        return CaretMove { Kind::rows, (event.modifiers() & Qt::ShiftModifier) ? -page : page };
    return std::nullopt;
}

// Finds where the caret would go without moving it; the caller sets the selection. Moves by rows
// and to row edges may lay out lines, so this is not const.
std::size_t BodyTextView::movedCaret(const CaretMove& move)
{
    switch (move.kind) {
    case CaretMove::Kind::character:
        return move.by > 0 ? nextCharacter(cursor_) : previousCharacter(cursor_);
    case CaretMove::Kind::word:
        return move.by > 0 ? nextWord(cursor_) : previousWord(cursor_);
    case CaretMove::Kind::rows:
        return rowsAway(cursor_, move.by);
    case CaretMove::Kind::rowEdge:
        return rowEdge(cursor_, move.by > 0);
    case CaretMove::Kind::textEdge:
        return move.by > 0 ? text_->size() : 0;
    }
    return cursor_;
}

std::size_t BodyTextView::lineEnd(std::size_t line) const
{
    return text_->lineStart(line) + text_->line(line).size();
}

// Steps over a whole character as the reader sees it: an e with a combining accent, three bytes,
// is passed at once. From a line's end it goes to the start of the next line, and at the end of
// the text it stays.
std::size_t BodyTextView::nextCharacter(std::size_t offset) const
{
    const std::size_t line = text_->lineAt(offset);
    if (offset >= lineEnd(line))
        return line + 1 < text_->lineCount() ? text_->lineStart(line + 1) : text_->size();
    const std::string_view bytes = text_->line(line);
    const QString shown = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
    characters.setPosition(OffsetWalker(bytes).utf16At(offset - text_->lineStart(line)));
    // -1 means there is no further boundary, taken below as the end of the line.
    const qsizetype next = characters.toNextBoundary();
    return text_->lineStart(line) + OffsetWalker(bytes).byteAt(int(next < 0 ? shown.size() : next));
}

std::size_t BodyTextView::previousCharacter(std::size_t offset) const
{
    std::size_t line = text_->lineAt(offset);
    // From 3 in "ab\ncd" the line above ends at 2, which is the answer. For "abcdef" cut after c
    // both offsets are 3, so the code goes on and steps back over the c, to 2.
    if (offset == text_->lineStart(line)) {
        if (line == 0)
            return 0;
        --line;
        // After a line feed the line above ends before it; a long line cut in two goes on at once.
        if (lineEnd(line) < offset)
            return lineEnd(line);
    }
    const std::string_view bytes = text_->line(line);
    const QString shown = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
    characters.setPosition(OffsetWalker(bytes).utf16At(std::min(offset - text_->lineStart(line), bytes.size())));
    const qsizetype previous = characters.toPreviousBoundary();
    return text_->lineStart(line) + OffsetWalker(bytes).byteAt(int(std::max<qsizetype>(previous, 0)));
}

std::size_t BodyTextView::nextWord(std::size_t offset) const
{
    // To the start of the next word in the line, else to its end; from the end, to the next line.
    const std::size_t line = text_->lineAt(offset);
    if (offset >= lineEnd(line))
        return nextCharacter(offset);
    const std::string_view bytes = text_->line(line);
    const QString shown = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown);
    words.setPosition(OffsetWalker(bytes).utf16At(offset - text_->lineStart(line)));
    qsizetype next = words.toNextBoundary();
    // Boundaries also fall at the ends of words; those are passed over. In "foo bar" from 0 the
    // first is 3, the end of foo, and the next, 4, starts a word.
    while (next >= 0 && next < shown.size() && !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
        next = words.toNextBoundary();
    return text_->lineStart(line) + OffsetWalker(bytes).byteAt(int(next < 0 ? shown.size() : next));
}

std::size_t BodyTextView::previousWord(std::size_t offset) const
{
    // To the start of this word or the one before it; from the start of a line, to the line above.
    const std::size_t line = text_->lineAt(offset);
    if (offset == text_->lineStart(line))
        return previousCharacter(offset);
    const std::string_view bytes = text_->line(line);
    const QString shown = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown);
    words.setPosition(OffsetWalker(bytes).utf16At(std::min(offset - text_->lineStart(line), bytes.size())));
    qsizetype previous = words.toPreviousBoundary();
    // Passes the ends of words as nextWord does: in "foo bar" from 4 it skips 3 and stops at 0.
    // The start of the line ends the search in any case.
    while (previous > 0 && !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
        previous = words.toPreviousBoundary();
    return text_->lineStart(line) + OffsetWalker(bytes).byteAt(int(std::max<qsizetype>(previous, 0)));
}

// The line and wrapped row an offset falls in, for comparing with top_. It may lay the line out.
BodyTextView::Position BodyTextView::positionOf(std::size_t offset)
{
    const std::size_t line = text_->lineAt(offset);
    const QTextLayout& shown = layout(line);
    const int index = OffsetWalker(text_->line(line)).utf16At(offset - text_->lineStart(line));
    const QTextLine row = shown.lineForTextPosition(index);
    return { line, row.isValid() ? row.lineNumber() : 0 };
}

// Moves row by row, laying out the lines on the way, and gives the text's end or start when the
// rows run out.
std::size_t BodyTextView::rowsAway(std::size_t offset, int rows)
{
    std::size_t line = text_->lineAt(offset);
    QTextLayout* shown = &layout(line);
    const int index = OffsetWalker(text_->line(line)).utf16At(offset - text_->lineStart(line));
    QTextLine row = shown->lineForTextPosition(index);
    if (!row.isValid())
        return offset;
    // The caret keeps to the column it started from, through shorter rows on the way.
    if (!goalX_)
        goalX_ = row.cursorToX(index);
    // number is the row within the line now in shown; both change together when a line is crossed.
    int number = row.lineNumber();
    for (; rows > 0; --rows) {
        if (number + 1 < shown->lineCount()) {
            ++number;
        } else if (line + 1 < text_->lineCount()) {
            shown = &layout(++line);
            number = 0;
        } else {
            return text_->size();
        }
    }
    for (; rows < 0; ++rows) {
        if (number > 0) {
            --number;
        } else if (line > 0) {
            shown = &layout(--line);
            number = std::max(0, shown->lineCount() - 1);
        } else {
            return 0;
        }
    }
    if (shown->lineCount() == 0)
        return text_->lineStart(line);
    // The place nearest the goal column in the row reached. goalX_ is left alone: a caret started
    // at x = 200 falls to the start of an empty line and is back at 200 on the next long one.
    const int to = shown->lineAt(number).xToCursor(*goalX_);
    return text_->lineStart(line) + OffsetWalker(text_->line(line)).byteAt(to);
}

std::size_t BodyTextView::rowEdge(std::size_t offset, bool end)
{
    const std::size_t line = text_->lineAt(offset);
    const QTextLayout& shown = layout(line);
    const std::string_view bytes = text_->line(line);
    const QTextLine row = shown.lineForTextPosition(OffsetWalker(bytes).utf16At(offset - text_->lineStart(line)));
    if (!row.isValid())
        return end ? lineEnd(line) : text_->lineStart(line);
    if (!end)
        return text_->lineStart(line) + OffsetWalker(bytes).byteAt(row.textStart());
    // The end of a wrapped row is the start of the next one: the caret stays before its last space.
    const bool last = row.lineNumber() + 1 >= shown.lineCount();
    int index = row.textStart() + row.textLength();
    // For a row "hello " from 0, index 6 already belongs to the next row, so the caret stops at 5,
    // before the space.
    if (!last && index > row.textStart() && shown.text().at(index - 1).isSpace())
        --index;
    return text_->lineStart(line) + OffsetWalker(bytes).byteAt(last ? int(shown.text().size()) : index);
}

// Counts back as scrollByRows does, without moving the view. From row 1 of a line, 4 rows up uses
// 2 to reach the last row of the line above, and the other 2 go on from there.
BodyTextView::Position BodyTextView::rowsBefore(Position position, int rows)
{
    while (rows > 0) {
        if (position.row >= rows)
            return { position.line, position.row - rows };
        rows -= position.row + 1;
        if (position.line == 0)
            return {};
        --position.line;
        position.row = rowCount(position.line) - 1;
    }
    return position;
}

void BodyTextView::revealCaret()
{
    // Only what lies between the caret and the screen is laid out, never the text up to it.
    const Position caret = positionOf(cursor_);
    // Above the screen: the caret's row becomes the top one.
    if (caret < top_) {
        scrollTo(caret);
        return;
    }
    // The highest top that still shows the caret's row, as the last one on screen: with 10 rows
    // visible, 9 above it. A top before this leaves the caret below the screen.
    const Position lowestTop = rowsBefore(caret, visibleRows() - 1);
    if (top_ < lowestTop)
        scrollTo(lowestTop);
    else
        viewport()->update();
}

std::size_t BodyTextView::offsetAt(QPoint point)
{
    qreal y = insetDown;
    if (top_.row > 0) {
        QTextLayout& first = layout(top_.line);
        if (top_.row < first.lineCount())
            y -= first.lineAt(top_.row).y();
    }
    // Above the text counts as the start of the top line.
    if (point.y() < y)
        return text_->lineStart(top_.line);
    const qreal rows = rowHeight();
    for (std::size_t line = top_.line; line < text_->lineCount(); ++line) {
        QTextLayout& shown = layout(line);
        const qreal height = layoutHeight(shown, rows);
        // The last line takes the points below it as well, so a click or drag under the text gives
        // its end.
        const bool last = line + 1 == text_->lineCount();
        if (point.y() < y + height || last) {
            const std::string_view bytes = text_->line(line);
            if (point.y() >= y + height || shown.lineCount() == 0)
                return text_->lineStart(line) + bytes.size();
            int row = 0;
            // The bottom edge of a row belongs to the row after it.
            while (row + 1 < shown.lineCount() && point.y() - y >= shown.lineAt(row).y() + shown.lineAt(row).height())
                ++row;
            // Gives the gap between characters nearest to x, so a click on the right half of a
            // letter lands after it.
            const int index = shown.lineAt(row).xToCursor(point.x() - insetAcross);
            return text_->lineStart(line) + OffsetWalker(bytes).byteAt(index);
        }
        y += height;
    }
    return text_->size();
}

std::optional<QRect> BodyTextView::characterRect(std::size_t offset)
{
    offset = std::min(offset, text_->size());
    const std::size_t wanted = text_->lineAt(offset);
    if (wanted < top_.line)
        return std::nullopt;
    qreal y = insetDown;
    if (top_.row > 0) {
        QTextLayout& first = layout(top_.line);
        if (top_.row < first.lineCount())
            y -= first.lineAt(top_.row).y();
    }
    const qreal rows = rowHeight();
    // Adds up heights no further than the bottom of the screen, so an offset far below costs a
    // screenful of layouts at most.
    for (std::size_t line = top_.line; line < wanted && y < viewport()->height(); ++line)
        y += layoutHeight(layout(line), rows);
    if (y >= viewport()->height())
        return std::nullopt;
    QTextLayout& shown = layout(wanted);
    const int index = OffsetWalker(text_->line(wanted)).utf16At(offset - text_->lineStart(wanted));
    const QTextLine row = shown.lineForTextPosition(std::min(index, int(shown.text().size())));
    if (!row.isValid())
        return QRect(insetAcross, int(y), 1, int(rows));
    const qreal x = row.cursorToX(index);
    // The width reaches to the next index; at the end of the line there is none, and the place is
    // one pixel wide.
    const qreal next = index < shown.text().size() ? row.cursorToX(index + 1) : x + 1;
    return QRectF(insetAcross + x, y + row.y(), std::max<qreal>(1, next - x), row.height()).toAlignedRect();
}

// Takes the layout from the screen's map, else the one set aside, else makes it. The ranges of
// neighbouring rows meet without a gap: "ab\ncd" gives 0 to 3, then 3 to 5.
std::pair<std::size_t, std::size_t> BodyTextView::rowAround(std::size_t offset)
{
    offset = std::min(offset, text_->size());
    const std::size_t line = text_->lineAt(offset);
    const std::size_t start = text_->lineStart(line);
    const std::size_t end = line + 1 < text_->lineCount() ? text_->lineStart(line + 1) : text_->size();
    const QTextLayout* shown = nullptr;
    if (const auto found = layouts_.find(line); found != layouts_.end()) {
        shown = found->second.get();
    } else if (asked_.second && asked_.first == line) {
        shown = asked_.second.get();
    } else {
        // Made as for the screen, then kept aside: the layouts of the lines on screen stay as few
        // as the screen needs, however much of the text is read.
        layout(line);
        // layout() has just put the line in the map; extract takes it out again, so a reader
        // walking the text does not fill the map. The layout set aside before is destroyed here.
        asked_ = { line, std::move(layouts_.extract(line).mapped()) };
        shown = asked_.second.get();
    }
    if (shown->lineCount() <= 1)
        return { start, end };
    const std::string_view bytes = text_->line(line);
    const int index = OffsetWalker(bytes).utf16At(offset - start);
    const QTextLine row = shown->lineForTextPosition(std::min(index, int(shown->text().size())));
    if (!row.isValid())
        return { start, end };
    const bool last = row.lineNumber() + 1 >= shown->lineCount();
    return { start + OffsetWalker(bytes).byteAt(row.textStart()),
        last ? end : start + OffsetWalker(bytes).byteAt(row.textStart() + row.textLength()) };
}

QAccessibleInterface* BodyTextView::makeAccessibleInterface()
{
    return new BodyTextAccessible(*this);
}

// Dragging or selecting backwards leaves the cursor before the anchor, so the two are put in
// order.
std::pair<std::size_t, std::size_t> BodyTextView::selection() const
{
    return { std::min(anchor_, cursor_), std::max(anchor_, cursor_) };
}

// Keys, mouse and callers all change the selection through here; setText alone resets it directly.
// Offsets past the end are cut to it, and an unchanged selection is not announced. It does not
// scroll: that is left to the caller.
void BodyTextView::setSelection(std::size_t anchor, std::size_t cursor)
{
    anchor = std::min(anchor, text_->size());
    cursor = std::min(cursor, text_->size());
    if (anchor == anchor_ && cursor == cursor_)
        return;
    anchor_ = anchor;
    cursor_ = cursor;
    viewport()->update();
    emit selectionChanged();
    BodyTextAccessible::selectionMoved(*this);
}

// Scrolls even when the selection is the same as before, so selecting a place again brings it back
// on screen.
void BodyTextView::select(std::size_t from, std::size_t to)
{
    setSelection(from, to);
    reveal(from);
}

// The caret goes to the end of the text, but the view stays where it is.
void BodyTextView::selectAll()
{
    setSelection(0, text_->size());
}

// Cuts the bytes out before decoding, so both ends must lie between characters; select() takes its
// offsets as given.
QString BodyTextView::selectedText() const
{
    const auto [start, end] = selection();
    return QString::fromUtf8(text_->text().data() + start, static_cast<qsizetype>(end - start));
}

void BodyTextView::copy()
{
    const auto [start, end] = selection();
    // With nothing selected the clipboard keeps what it holds.
    if (end > start)
        copier_(selectedText());
}

void BodyTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const std::size_t offset = offsetAt(event->position().toPoint());
    // The next up or down move starts from the column clicked.
    goalX_.reset();
    if (event->modifiers() & Qt::ShiftModifier)
        setSelection(anchor_, offset);
    else
        setSelection(offset, offset);
    dragging_ = true;
    lastMouse_ = event->position().toPoint();
}

void BodyTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    lastMouse_ = event->position().toPoint();
    const bool outside = lastMouse_.y() < 0 || lastMouse_.y() > viewport()->height();
    // Started once on leaving the view: a start at every move would put the tick off again and
    // again while the mouse keeps moving.
    if (outside && !autoScroll_.isActive())
        autoScroll_.start(50, this);
    else if (!outside)
        autoScroll_.stop();
    setSelection(anchor_, offsetAt(lastMouse_));
}

// Scrolls while the mouse is held outside, even if it does not move, and so has to extend the
// selection itself.
void BodyTextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != autoScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // One row a tick, and one more for every 20 pixels away: 45 pixels above the view gives 3 rows
    // up.
    if (lastMouse_.y() < 0)
        scrollByRows(-1 - (-lastMouse_.y()) / 20);
    else if (lastMouse_.y() > viewport()->height())
        scrollByRows(1 + (lastMouse_.y() - viewport()->height()) / 20);
    // The height is clamped to the view, so the selection ends at the edge of what is on screen.
    setSelection(anchor_, offsetAt(QPoint(lastMouse_.x(), std::clamp(lastMouse_.y(), 0, viewport()->height()))));
}

void BodyTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // Counts only as the end of a drag that a left press began.
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    autoScroll_.stop();
    // The X11 way: what is selected with the mouse can be pasted with the middle button.
    const auto [start, end] = selection();
    QClipboard* clipboard = QApplication::clipboard();
    if (end > start && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// Leaves dragging_ off, so a small move before the button is let go does not undo the selected
// word.
void BodyTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    selectWordAt(offsetAt(event->position().toPoint()));
}

void BodyTextView::selectWordAt(std::size_t offset)
{
    const std::size_t line = text_->lineAt(offset);
    const std::string_view bytes = text_->line(line);
    const std::size_t start = text_->lineStart(line);
    const QString shown = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const int index = OffsetWalker(bytes).utf16At(std::min(offset - start, bytes.size()));
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown);
    words.setPosition(index);
    // On a boundary the word starts right here; stepping back would take the piece before it. In
    // "foo bar" index 5 steps back to 4, while 4 stays, and both end at 7.
    const qsizetype wordStart = words.isAtBoundary() ? index : words.toPreviousBoundary();
    // Looking for the start has moved the finder, so it is put back before looking for the end.
    words.setPosition(index);
    const qsizetype wordEnd = words.toNextBoundary();
    // At the end of a line no boundary follows, and the selection is left as it is.
    if (wordStart < 0 || wordEnd < 0 || wordEnd <= wordStart)
        return;
    setSelection(start + OffsetWalker(bytes).byteAt(static_cast<int>(wordStart)),
        start + OffsetWalker(bytes).byteAt(static_cast<int>(wordEnd)));
}

void BodyTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Copy"), this, &BodyTextView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    const auto [start, end] = selection();
    copyAction->setEnabled(end > start);
    QAction* all = menu.addAction(QStringLiteral("Select All"), this, &BodyTextView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    // Returns once the menu is closed, so the menu and its actions can live on the stack until
    // then.
    menu.exec(event->globalPos());
}

// Reads the formats of a layout already made and makes none itself. A character that no run covers
// gives none too, although it is drawn.
std::optional<QColor> BodyTextView::drawnColourAt(std::size_t offset) const
{
    const std::size_t line = text_->lineAt(offset);
    const auto found = layouts_.find(line);
    if (found == layouts_.end())
        return std::nullopt;
    const int index = OffsetWalker(text_->line(line)).utf16At(offset - text_->lineStart(line));
    for (const QTextLayout::FormatRange& range : found->second->formats()) {
        if (index >= range.start && index < range.start + range.length)
            return range.format.foreground().color();
    }
    return std::nullopt;
}

} // namespace vellumbry::app
