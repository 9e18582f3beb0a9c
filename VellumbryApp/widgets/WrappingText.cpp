#include "widgets/WrappingText.h"

#include "widgets/ReadOnlyDocumentAccessible.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace vellumbry::app {

namespace {

// How narrow it may be made: a few characters to a line.
constexpr int leastCharacters = 4;

} // namespace

WrappingText::WrappingText(const QString& text, QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Drawn over what holds it, as a label is.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setPlainText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingText::heightForWidth(int width) const
{
    // Laid out at that width in a copy, so the text shown keeps its own layout meanwhile.
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(std::max(1, width - 2 * frameWidth()));
    return static_cast<int>(std::ceil(copy->size().height())) + 2 * frameWidth();
}

QSize WrappingText::sizeHint() const
{
    // On one line where it can be, as a label asks.
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setTextWidth(-1);
    const int width = static_cast<int>(std::ceil(copy->idealWidth())) + 2 * frameWidth();
    return { width, heightForWidth(width) };
}

QSize WrappingText::minimumSizeHint() const
{
    const int width = leastCharacters * fontMetrics().averageCharWidth() + 2 * frameWidth();
    return { width, fontMetrics().height() + 2 * frameWidth() };
}

QAccessibleInterface* WrappingText::makeAccessibleInterface()
{
    return new ReadOnlyDocumentAccessible(*this);
}

void WrappingText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // A new width gives the text a new height; the layout around it asks for it again.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

} // namespace vellumbry::app
