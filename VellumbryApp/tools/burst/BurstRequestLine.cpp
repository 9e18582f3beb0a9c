/*
 * Draws one line of text, elided afresh at each paint, so a new width needs no bookkeeping. The
 * text, its tool tip and its accessible name change together in setText().
 */
#include "tools/burst/BurstRequestLine.h"

#include "widgets/PlainText.h"

#include <QFontMetrics>
#include <QPainter>

namespace vellumbry::app {

BurstRequestLine::BurstRequestLine(QWidget* parent)
    : QWidget(parent)
{
    // Ignored sideways, so a long text can't push its layout wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void BurstRequestLine::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setPlainToolTip(this, text);
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to ask again.
    updateGeometry();
    update();
}

QString BurstRequestLine::shownText() const
{
    return fontMetrics().elidedText(text_, Qt::ElideMiddle, contentsRect().width());
}

QSize BurstRequestLine::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return { metrics.horizontalAdvance(text_), metrics.height() };
}

QSize BurstRequestLine::minimumSizeHint() const
{
    return { 0, fontMetrics().height() };
}

void BurstRequestLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace vellumbry::app
