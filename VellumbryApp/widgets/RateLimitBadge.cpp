/*
 * Turns a reading and the current time into a content value, and updates the widget only when that
 * value differs from the one it shows. The one-second timer and setReading() both go through
 * tick(), so a countdown and a new reading take the same path to the labels, tool tip and
 * accessible name. An owner short of room passes widths() to fittingForm() and the answer to
 * setForm(), and measures again on contentChanged.
 */
#include "widgets/RateLimitBadge.h"

#include "widgets/Colors.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include "tools/RateLimit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <utility>

namespace vellumbry::app {

namespace {

// The views point at string literals, so the content may outlive the reading. Unknown is tested
// first and so never gets the warning sign.
std::string_view symbolOf(const RateLimitReading& reading)
{
    if (!reading.isKnown())
        return "gauge.with.dots.needle.0percent";
    if (reading.isLow())
        return "exclamationmark.triangle.fill";
    return "gauge.with.dots.needle.50percent";
}

Instant systemNow()
{
    return Instant(std::chrono::system_clock::now());
}

} // namespace

RateLimitBadgeContent rateLimitBadgeContent(const RateLimitReading& reading, Instant now)
{
    RateLimitBadgeContent content;
    content.summary = qString(reading.summary(now));
    // Without the separator indexOf() gives -1 and brief stays empty, which widths() and
    // showText() take as having no shorter form.
    if (const qsizetype dot = content.summary.indexOf(QStringLiteral(" \u00B7 ")); dot > 0)
        content.brief = content.summary.left(dot);
    content.symbol = symbolOf(reading);
    content.low = reading.isLow();
    content.toolTip = qString(reading.host + "\n" + reading.rawText() + "\n\n" + std::string(RateLimit::note));
    content.accessibleLabel = QStringLiteral("Rate limit for ") + qString(reading.host) + QStringLiteral(": ")
        + content.summary + (content.low ? QStringLiteral(", running low") : QString());
    return content;
}

std::optional<RateLimitForm> fittingForm(int room, const RateLimitWidths& widths)
{
    // Tried from fullest to smallest, and an exact fit counts: with widths 200, 90 and 16, a room
    // of 90 gives brief, 89 gives symbol and 15 gives none.
    if (widths.full <= room)
        return RateLimitForm::full;
    if (widths.brief && *widths.brief <= room)
        return RateLimitForm::brief;
    if (widths.symbol <= room)
        return RateLimitForm::symbol;
    return std::nullopt;
}

RateLimitBadge::RateLimitBadge(RateLimitReading reading, QWidget* parent)
    : RateLimitBadge(std::move(reading), systemNow, parent)
{
}

RateLimitBadge::RateLimitBadge(RateLimitReading reading, Clock clock, QWidget* parent)
    : QWidget(parent)
    , reading_(std::move(reading))
    , clock_(std::move(clock))
    , symbol_(new QLabel(this))
    , text_(plainLabel(QString(), this))
    , ticks_(new QTimer(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(symbol_);
    layout->addWidget(text_);
    layout->addStretch(1);
    ticks_->setInterval(1000);
    connect(ticks_, &QTimer::timeout, this, &RateLimitBadge::tick);
    // Comes last, since it fills the labels and starts the timer made above. The default content
    // has an empty symbol and symbolOf() never returns one, so this first tick always sets text,
    // symbol and colour.
    setReading(reading_);
}

void RateLimitBadge::setReading(RateLimitReading reading)
{
    reading_ = std::move(reading);
    ticks_->start();
    tick();
}

QString RateLimitBadge::text() const
{
    return text_->text();
}

void RateLimitBadge::setForm(RateLimitForm form)
{
    // exchange() returns the old form, so an unchanged form leaves the labels alone.
    if (std::exchange(form_, form) == form)
        return;
    showText();
}

RateLimitWidths RateLimitBadge::widths() const
{
    // Measured from the strings, not from the label's current size, so each form's width is known
    // whichever one is showing.
    const int spacing = layout()->spacing();
    const QMargins margins = text_->contentsMargins();
    const int symbol = symbol_->sizeHint().width();
    const auto with = [&](const QString& text) {
        return symbol + spacing + text_->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right();
    };
    RateLimitWidths widths { with(content_.summary), std::nullopt, symbol };
    if (!content_.brief.isEmpty())
        widths.brief = with(content_.brief);
    return widths;
}

void RateLimitBadge::showText()
{
    // In symbol form the hidden label still holds the summary, so text() returns it.
    const bool brief = form_ == RateLimitForm::brief && !content_.brief.isEmpty();
    text_->setText(brief ? content_.brief : content_.summary);
    text_->setVisible(form_ != RateLimitForm::symbol);
}

void RateLimitBadge::tick()
{
    RateLimitBadgeContent content = rateLimitBadgeContent(reading_, clock_());
    if (content == content_)
        return;
    // Worked out before the move below replaces content_. A tick that changes only the countdown
    // skips the tint and the symbol.
    const bool restyle = content.low != content_.low || content.symbol != content_.symbol;
    content_ = std::move(content);
    showText();
    setPlainToolTip(this, content_.toolTip);
    setAccessibleName(content_.accessibleLabel);
    if (restyle) {
        const ThemeColor colour = content_.low ? SystemColor::orange : ThemeColor::secondaryText();
        tintText(text_, colour);
        setSymbol(symbol_, content_.symbol, text_->fontMetrics().height(), colour);
    }
    // Sent last, so a slot that calls widths() measures the new text.
    emit contentChanged();
}

} // namespace vellumbry::app
