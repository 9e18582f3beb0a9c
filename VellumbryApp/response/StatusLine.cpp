/*
 * Builds the row of items over a response, then keeps its last item, the rate limit, current and
 * fitted to the room. The constructor has the response turned into texts once and makes a widget
 * for each; an optional part with no text gets no widget, and its pointer stays null. After that
 * only the rate limit changes: a signal from the model brings a new reading, while a resize or a
 * change in the badge's content leads to a new choice of its form.
 */
#include "response/StatusLine.h"

#include "response/FlowLayout.h"
#include "response/StatusLineText.h"

#include "AppModel.h"
#include "widgets/CodeTheme.h"
#include "widgets/Colors.h"
#include "widgets/PlainText.h"
#include "widgets/RateLimitBadge.h"
#include "widgets/ReadableArea.h"
#include "widgets/ThemeTint.h"

#include "transport/HTTPResponse.h"

#include <QLabel>

namespace vellumbry::app {

namespace {

// Takes its point size from the parent's font and resolves its fill against the parent's palette,
// so both must be set on the parent before the call.
QLabel* statusBadge(const HTTPResponse& response, const StatusLineText& text, QWidget* parent)
{
    QLabel* badge = plainLabel(text.status, parent);
    QFont font = codeFont();
    font.setPointSizeF(parent->font().pointSizeF());
    font.setWeight(QFont::DemiBold);
    badge->setFont(font);
    const QColor fill = statusColor(response.status).resolve(parent->palette());
    badge->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: white; border-radius: 5px; padding: 3px 8px; }")
            .arg(fill.name()));
    badge->setAccessibleName(text.statusName);
    return badge;
}

} // namespace

StatusLine::StatusLine(AppModel& model, std::shared_ptr<const HTTPResponse> response,
    const std::vector<TestResult>& tests, StreamEnd end, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , response_(std::move(response))
{
    setAccessibleName(QStringLiteral("Response status"));
    setFocusPolicy(Qt::StrongFocus);
    showFocusRing(*this);
    // Has to come before the items are made: statusBadge copies its point size from this font.
    setFont(styledFont(TextStyle::callout, font()));
    auto* layout = new FlowLayout(this, 14, 6);
    layout->setContentsMargins(12, 8, 12, 8);
    // As tall as its lines at its width: a height of its own (a fixed one) would cut the second.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // The items take the line's callout font as it stands.
    const StatusLineText text = statusLineText(*response_, end);
    badge_ = statusBadge(*response_, text, this);
    layout->addWidget(badge_);
    time_ = new SymbolLabel("clock", text.time, ThemeColor::text(), TextStyle::body, this);
    time_->setAccessibleName(text.timeName);
    layout->addWidget(time_);
    size_ = new SymbolLabel("doc", text.size, ThemeColor::text(), TextStyle::body, this);
    size_->setAccessibleName(text.sizeName);
    layout->addWidget(size_);
    if (text.protocol) {
        protocol_ = plainLabel(*text.protocol, this);
        tintText(protocol_, ThemeColor::secondaryText());
        layout->addWidget(protocol_);
    }
    if (text.events) {
        events_ = new SymbolLabel("text.bubble", *text.events, ThemeColor::text(), TextStyle::body, this);
        events_->setAccessibleName(*text.events);
        layout->addWidget(events_);
    }
    if (const auto summary = app::testsSummary(tests)) {
        tests_ = new SymbolLabel(summary->allPassed ? "checkmark.circle.fill" : "xmark.circle.fill", summary->text,
            summary->allPassed ? successColor : errorColor, TextStyle::body, this);
        layout->addWidget(tests_);
    }
    // The signals are connected only when there is a badge, which is why followRateLimits can use
    // rateLimit_ without a null check.
    if (auto reading = statusRateLimit(*response_, model_.rateLimits(), Instant(std::chrono::system_clock::now()))) {
        rateLimit_ = new RateLimitBadge(std::move(*reading), this);
        layout->addWidget(rateLimit_);
        connect(&model_, &AppModel::rateLimitsChanged, this, &StatusLine::followRateLimits);
        // A new text can need more or less room than the old one, so the form is chosen again.
        connect(rateLimit_, &RateLimitBadge::contentChanged, this, &StatusLine::fitRateLimit);
    }
    fitRateLimit();
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitRateLimit();
}

// Also runs from resizeEvent on lines without a rate limit, hence the null check first.
void StatusLine::fitRateLimit()
{
    if (!rateLimit_)
        return;
    // The room the items before it leave on their last line; where not even its symbol fits
    // there, it starts a line of its own with room for all it says.
    const auto* flow = static_cast<const FlowLayout*>(layout());
    const int room = flow->roomAfter(flow->indexOf(rateLimit_), width());
    rateLimit_->setForm(fittingForm(room, rateLimit_->widths()).value_or(RateLimitForm::full));
}

QAccessibleInterface* StatusLine::makeAccessibleInterface()
{
    return new ReadableGroupAccessible(*this);
}

// The host comes from the response, which is const, so the badge stays with one host. When no
// reading comes back, it keeps what it shows.
void StatusLine::followRateLimits()
{
    if (auto reading = statusRateLimit(*response_, model_.rateLimits(), Instant(std::chrono::system_clock::now())))
        rateLimit_->setReading(std::move(*reading));
}

} // namespace vellumbry::app
