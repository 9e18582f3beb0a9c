/*
 * Shows one line of text, shortened to fit each time it is painted. The whole text lives in full_,
 * and the size hint, tool tip, accessible name and copies are taken from it; the cut text is
 * worked out on demand by text() and never stored. Ctrl+C and the context menu both end in copy(),
 * which hands the text to copier_.
 */
#include "widgets/ElidedLabel.h"

#include "widgets/PlainText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>

namespace vellumbry::app {

ElidedLabel::ElidedLabel(QWidget* parent)
    : ElidedLabel(QString(), parent)
{
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , copier_([](const QString& copied) { QApplication::clipboard()->setText(copied); })
{
    // Ignoring the width lets a layout make the label narrower than its text, which is what brings
    // the cut about.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    // An empty text goes through even when unchanged, so that a label constructed without text is
    // set up as well.
    if (text == full_ && !text.isEmpty())
        return;
    full_ = text;
    setPlainToolTip(this, text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QAccessibleInterface* ElidedLabel::makeAccessibleInterface()
{
    return new QAccessibleWidget(this, QAccessible::StaticText);
}

QString ElidedLabel::text() const
{
    const int room = contentsRect().width();
    return room > 0 ? fontMetrics().elidedText(full_, Qt::ElideMiddle, room) : full_;
}

void ElidedLabel::setCopyable(bool copyable)
{
    copyable_ = copyable;
    // Key presses reach only the widget with the focus, so Ctrl+C depends on this policy.
    setFocusPolicy(copyable ? Qt::ClickFocus : Qt::NoFocus);
}

void ElidedLabel::copy()
{
    copier_(full_);
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return { metrics.horizontalAdvance(full_), metrics.height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4, fontMetrics().height() };
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(
        &painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), text(), foregroundRole());
}

void ElidedLabel::keyPressEvent(QKeyEvent* event)
{
    if (copyable_ && event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent* event)
{
    if (!copyable_) {
        // The base class ignores the event, which passes it on to the parent's context menu.
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, &ElidedLabel::copy);
    // Blocks until the menu closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

} // namespace vellumbry::app
