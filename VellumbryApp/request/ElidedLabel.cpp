/*
 * Keeps the whole text in full_ and shows a version cut to the current width, computed again when
 * the text, size or font changes.
 */
#include "request/ElidedLabel.h"

#include "widgets/PlainText.h"

#include <QEvent>

namespace vellumbry::app {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Ignored keeps a long text from widening the layout through its size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    // Empty text passes, so a first call with it still sets the tool tip and accessible name.
    if (text == full_ && !text.isEmpty())
        return;
    full_ = text;
    setPlainToolTip(this, text);
    setAccessibleName(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4, QLabel::minimumSizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    const int room = contentsRect().width();
    setText(room > 0 ? fontMetrics().elidedText(full_, Qt::ElideMiddle, room) : full_);
}

} // namespace vellumbry::app
