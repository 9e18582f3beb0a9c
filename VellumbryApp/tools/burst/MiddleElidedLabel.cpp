/*
 * Paints one line of text, cut in the middle to fit the width, while the tooltip and accessible
 * name keep it whole.
 */
#include "tools/burst/MiddleElidedLabel.h"

#include "widgets/PlainText.h"

#include <QFontMetrics>
#include <QPainter>

namespace vellumbry::app {

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent)
    : QWidget(parent)
{
    // Ignored lets the layout squeeze the label, so a long text can't widen its window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void MiddleElidedLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setPlainToolTip(this, text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QString MiddleElidedLabel::shownText() const
{
    // Computed at each paint from the present width, so resizing needs no stored short form.
    return fontMetrics().elidedText(text_, Qt::ElideMiddle, contentsRect().width());
}

QSize MiddleElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return { metrics.horizontalAdvance(text_), metrics.height() };
}

QSize MiddleElidedLabel::minimumSizeHint() const
{
    return { 0, fontMetrics().height() };
}

void MiddleElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace vellumbry::app
