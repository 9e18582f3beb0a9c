#include "widgets/CodeTextEdit.h"

#include "widgets/CodeTheme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace vellumbry::app {

CodeTextEdit::CodeTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFont(codeFont());
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(6, 8, 6, 8);
    document()->setDocumentMargin(0);
    // No background of its own: the text sits on the window like the rest of the screen.
    viewport()->setBackgroundRole(QPalette::Window);
    setBackgroundRole(QPalette::Window);
    setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * 4);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    connect(this, &QPlainTextEdit::updateRequest, this, [this] {
        if (settling_)
            return;
        settling_ = true;
        QTimer::singleShot(0, this, [this] {
            settling_ = false;
            emit settled();
        });
    });
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        // Colouring a block reports it as replaced by itself, and leaves the text's revision alone.
        const bool recoloured = removed == added && document()->revision() == textRevision_;
        textRevision_ = document()->revision();
        if (!recoloured)
            followLineLengths(position, added);
    });
}

void CodeTextEdit::followLineLengths(int position, int added)
{
    const bool anywhere = wordWrapMode() == QTextOption::WrapAnywhere;
    // While some line is long, every change may have been the one that shortened it: look at all
    // of them. Otherwise only the changed lines can have grown long.
    QTextBlock block = anywhere ? document()->firstBlock() : document()->findBlock(position);
    const int end = anywhere ? document()->characterCount() : position + added;
    bool longLineFound = false;
    for (; block.isValid() && block.position() <= end && !longLineFound; block = block.next())
        longLineFound = block.length() > longLine;
    if (longLineFound != anywhere)
        setWordWrapMode(longLineFound ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

std::pair<int, int> CodeTextEdit::visibleBlockRange() const
{
    const int first = firstVisibleBlock().blockNumber();
    const int lines = viewport()->height() / std::max(1, fontMetrics().lineSpacing()) + 1;
    return { std::max(first, 0), std::max(first, 0) + lines };
}

QString CodeTextEdit::keysDescription()
{
    return QStringLiteral("Tab types a tab. Ctrl+Tab moves on, Ctrl+Shift+Tab moves back.");
}

void CodeTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab || !(event->modifiers() & Qt::ControlModifier)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // The widget's own move, not the text view's, which keeps Tab for typing while editable.
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    QWidget::focusNextPrevChild(forward);
    event->accept();
}

void CodeTextEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        emit paletteChanged();
}

} // namespace vellumbry::app
