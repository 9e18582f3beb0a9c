#include "response/StatusLine.h"

#include "response/StatusLineText.h"

#include "AppModel.h"
#include "widgets/CodeTheme.h"
#include "widgets/Colors.h"
#include "widgets/PlainText.h"
#include "widgets/RateLimitBadge.h"
#include "widgets/ReadableArea.h"
#include "widgets/ThemeTint.h"

#include "transport/HTTPResponse.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vellumbry::app {

namespace {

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
    : SidewaysStrip(new QWidget, parent)
    , model_(model)
    , response_(std::move(response))
{
    setAccessibleName(QStringLiteral("Response status"));
    setFocusPolicy(Qt::StrongFocus);
    showFocusRing(*this);
    QWidget* content = widget();
    content->setFont(styledFont(TextStyle::callout, font()));
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(14);

    // The items take the strip's callout font as it stands.
    const StatusLineText text = statusLineText(*response_, end);
    badge_ = statusBadge(*response_, text, content);
    layout->addWidget(badge_);
    time_ = new SymbolLabel("clock", text.time, ThemeColor::text(), TextStyle::body, content);
    time_->setAccessibleName(text.timeName);
    layout->addWidget(time_);
    size_ = new SymbolLabel("doc", text.size, ThemeColor::text(), TextStyle::body, content);
    size_->setAccessibleName(text.sizeName);
    layout->addWidget(size_);
    if (text.protocol) {
        protocol_ = plainLabel(*text.protocol, content);
        tintText(protocol_, ThemeColor::secondaryText());
        layout->addWidget(protocol_);
    }
    if (text.events) {
        events_ = new SymbolLabel("text.bubble", *text.events, ThemeColor::text(), TextStyle::body, content);
        events_->setAccessibleName(*text.events);
        layout->addWidget(events_);
    }
    if (const auto summary = app::testsSummary(tests)) {
        tests_ = new SymbolLabel(summary->allPassed ? "checkmark.circle.fill" : "xmark.circle.fill", summary->text,
            summary->allPassed ? successColor : errorColor, TextStyle::body, content);
        layout->addWidget(tests_);
    }
    if (auto reading = statusRateLimit(*response_, model_.rateLimits(), Instant(std::chrono::system_clock::now()))) {
        rateLimit_ = new RateLimitBadge(std::move(*reading), content);
        layout->addWidget(rateLimit_);
        connect(&model_, &AppModel::rateLimitsChanged, this, &StatusLine::followRateLimits);
        connect(rateLimit_, &RateLimitBadge::contentChanged, this, &StatusLine::fitRateLimit);
    }
    layout->addStretch(1);
    refit();
    fitRateLimit();
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    SidewaysStrip::resizeEvent(event);
    fitRateLimit();
}

void StatusLine::fitRateLimit()
{
    if (!rateLimit_)
        return;
    // The room the other items leave it: the content as it stands, less the badge as it stands.
    QWidget* content = widget();
    const int spacing = content->layout()->spacing();
    const int shown = rateLimit_->isHidden() ? 0 : rateLimit_->sizeHint().width() + spacing;
    const int others = content->sizeHint().width() - shown;
    const std::optional<RateLimitForm> form = fittingForm(viewport()->width() - others - spacing, rateLimit_->widths());
    if (form)
        rateLimit_->setForm(*form);
    rateLimit_->setHidden(!form);
    refit();
}

QAccessibleInterface* StatusLine::makeAccessibleInterface()
{
    return new ReadableGroupAccessible(*this);
}

void StatusLine::followRateLimits()
{
    if (auto reading = statusRateLimit(*response_, model_.rateLimits(), Instant(std::chrono::system_clock::now())))
        rateLimit_->setReading(std::move(*reading));
}

} // namespace vellumbry::app
