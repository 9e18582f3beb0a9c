#pragma once

#include "response/ShownText.h"
#include "widgets/Accessibility.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>

class QKeyEvent;
class QTextLayout;

namespace vellumbry::app {

// A read-only view of a response body of any size: selectable with the mouse, Ctrl+A and Ctrl+C,
// in the code font, long lines wrapped. A caret moves through it with the arrow, Home, End and
// page keys (with Ctrl by words and to the text's ends, with Shift selecting), kept on screen. Only the display lines on screen are laid out and
// coloured, from the ready runs of the shown text; nothing walks the whole text on the main
// thread, so a body of megabytes goes on screen at once and costs a few bytes per character.
// (A text document holds every line as a block of its own, some hundred bytes each, and is
// built line by line when its text is set.) For assistive technology it is a read-only text
// whose text, caret and selection are the view's (BodyTextAccessible). Main thread only.
class BodyTextView : public QAbstractScrollArea, public DescribesItself {
    Q_OBJECT
public:
    explicit BodyTextView(QWidget* parent = nullptr);
    ~BodyTextView() override;

    // Shows a text from its top, nothing selected. The same text object changes nothing.
    void setText(std::shared_ptr<const ShownText> text);
    const ShownText& text() const { return *text_; }
    const std::shared_ptr<const ShownText>& sharedText() const { return text_; }

    // The selection as byte offsets of the text, start before end; empty when nothing is selected.
    std::pair<std::size_t, std::size_t> selection() const;
    void select(std::size_t from, std::size_t to);
    QString selectedText() const;
    // Where the selection ends: the end that moves as it grows, and the caret when it is empty.
    std::size_t caret() const { return cursor_; }

    // The display line at the top of the view.
    std::size_t topLine() const { return top_.line; }
    // Brings the line holding the offset on screen, near the middle when it was off screen.
    void reveal(std::size_t offset);
    // The colour a character was drawn in: set only for the lines laid out for the screen, so a
    // test sees which lines were coloured and how.
    std::optional<QColor> drawnColourAt(std::size_t offset) const;
    // Whether the display line is laid out now.
    bool isLaidOut(std::size_t line) const;
    // The byte offset under a point of the viewport.
    std::size_t offsetAt(QPoint point);
    // Where the character at a byte offset is drawn in the viewport; none while it is off screen.
    std::optional<QRect> characterRect(std::size_t offset);
    // The row on screen holding a byte offset, as [start, end) byte offsets; a display line's last
    // row takes its line feed with it. A line off screen is laid out for it, kept until the next.
    std::pair<std::size_t, std::size_t> rowAround(std::size_t offset);

    QAccessibleInterface* makeAccessibleInterface() override;

    // Where copies go; the clipboard unless a test says otherwise.
    void setCopier(std::function<void(const QString&)> copier) { copier_ = std::move(copier); }

public slots:
    // Slots, as the text fields have them: the window's Edit menu (Ctrl+A, Ctrl+C) calls them by
    // name on the focused view.
    void selectAll();
    void copy();

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A place in the text on screen: a display line and a wrapped row within it.
    struct Position {
        std::size_t line = 0;
        int row = 0;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

    QTextLayout& layout(std::size_t line);
    void dropLayouts();
    void forgetFarLayouts();
    int rowCount(std::size_t line) { return std::max(1, layoutRowCount(line)); }
    int layoutRowCount(std::size_t line);
    int visibleRows() const;
    qreal rowHeight() const;
    Position lastTop();
    void scrollTo(Position position);
    void scrollByRows(int rows);
    void updateScrollBar();
    void setSelection(std::size_t anchor, std::size_t cursor);
    void selectWordAt(std::size_t offset);

    // A move of the caret by the keys: by characters, words, rows on screen (a page is many), to
    // the start or end of its row or of the text; with Shift the selection grows with it.
    struct CaretMove {
        enum class Kind { character, word, rows, rowEdge, textEdge };
        Kind kind;
        int by = 1;
        bool select = false;
    };
    std::optional<CaretMove> caretMove(const QKeyEvent& event) const;
    std::size_t movedCaret(const CaretMove& move);
    std::size_t lineEnd(std::size_t line) const;
    std::size_t nextCharacter(std::size_t offset) const;
    std::size_t previousCharacter(std::size_t offset) const;
    std::size_t nextWord(std::size_t offset) const;
    std::size_t previousWord(std::size_t offset) const;
    std::size_t rowsAway(std::size_t offset, int rows);
    std::size_t rowEdge(std::size_t offset, bool end);
    Position positionOf(std::size_t offset);
    // The place that many rows above, or the top of the text.
    Position rowsBefore(Position position, int rows);
    // Scrolls the least that brings the caret's row on screen.
    void revealCaret();
    int contentWidth() const;

    std::shared_ptr<const ShownText> text_;
    // Layouts of the display lines lately on screen, by line; made again when the width, the font
    // or the palette changes.
    std::map<std::size_t, std::unique_ptr<QTextLayout>> layouts_;
    // The layout of the last line off screen that rowAround was asked about: a screen reader asks
    // about one line many times over, and walking the text, about every line once.
    std::pair<std::size_t, std::unique_ptr<QTextLayout>> asked_;
    Position top_;
    bool movingScrollBar_ = false;
    std::size_t anchor_ = 0;
    std::size_t cursor_ = 0;
    // Where up and down keep the caret across rows, from the first of them on.
    std::optional<qreal> goalX_;
    bool dragging_ = false;
    QBasicTimer autoScroll_;
    QPoint lastMouse_;
    std::function<void(const QString&)> copier_;
};

} // namespace vellumbry::app
