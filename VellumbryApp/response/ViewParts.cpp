/*
 * Small parts shared by views: a divider, a heading font, a symbol with a text, and a strip that
 * scrolls sideways. The strip is the one with rules to keep: it sets its content's size itself in
 * refit, which runs at construction and on each resize, and which others must call when the
 * content changes.
 */
#include "response/ViewParts.h"

#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

namespace vellumbry::app {

QFrame* partDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain frame is drawn in the foreground role's colour, so the line follows the palette.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QFont headlineFont(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

SymbolLabel::SymbolLabel(
    std::string_view symbol, const QString& text, ThemeColor color, TextStyle style, QWidget* parent)
    : QWidget(parent)
    , symbol_(new QLabel(this))
    , text_(plainLabel(text, this))
{
    text_->setFont(styledFont(style, font()));
    // Measured after the font is set: the symbol is a square as high as one line of the text.
    const int size = QFontMetrics(text_->font()).height();
    setSymbol(symbol_, symbol, size, color);
    symbol_->setFixedSize(size, size);
    tintText(text_, color);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // Keeps the symbol beside the first line when the text wraps onto more.
    layout->addWidget(symbol_, 0, Qt::AlignTop);
    layout->addWidget(text_, 1);
    // Only a default; an owner can set a fuller name afterwards, as StatusLine does for the time
    // and the size.
    setAccessibleName(text);
}

QString SymbolLabel::text() const
{
    return text_->text();
}

void SymbolLabel::setWordWrap(bool wraps)
{
    text_->setWordWrap(wraps);
}

SidewaysStrip::SidewaysStrip(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    // Has to come before refit, which reads the content back through widget().
    setWidget(content);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    // What it holds takes the focus; the strip itself is no stop for Tab.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    refit();
}

QSize SidewaysStrip::sizeHint() const
{
    return QSize(widget()->sizeHint().width(), widget()->sizeHint().height());
}

// No least width, so a parent can make the strip narrower than its content; the height is never
// given up.
QSize SidewaysStrip::minimumSizeHint() const
{
    return QSize(0, widget()->sizeHint().height());
}

void SidewaysStrip::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // A plain wheel turns only vertically, so that movement is used when there is no sideways one.
    // A usual notch of 120 moves the row by 60 pixels.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    // Accepted even at either end of the row, so the wheel does not go on to scroll a parent.
    event->accept();
}

void SidewaysStrip::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    refit();
}

void SidewaysStrip::refit()
{
    // The content is as wide as it needs, and never narrower than the strip, so its own flexible
    // space keeps the items at the leading edge.
    const QSize wanted = widget()->sizeHint();
    // A content without a layout yet has no size to take.
    if (!wanted.isValid())
        return;
    setFixedHeight(wanted.height());
    // Content that wants 300 gets 500 in a viewport of 500, and stays at 300 in one of 200,
    // leaving 100 to scroll.
    widget()->resize(std::max(wanted.width(), viewport()->width()), wanted.height());
    updateGeometry();
}

} // namespace vellumbry::app
