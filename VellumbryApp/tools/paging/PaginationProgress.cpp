/*
 * Folds a run's events into counters, wait and rate reading, and words them for the sheet.
 */
#include "PaginationProgress.h"

#include "tools/RateLimit.h"

#include "widgets/PlainText.h"

#include <algorithm>
#include <variant>

namespace vellumbry::app {

void PaginationProgress::apply(const PaginationEvent& event)
{
    if (const auto* page = std::get_if<FetchedPage>(&event.value)) {
        // The highest page number counts, so a lower one never moves progress back. A page without
        // an item count adds 0.
        fetched = std::max(fetched, page->number);
        items += page->items.value_or(0);
        waitingUntil.reset();
    } else if (const auto* waiting = std::get_if<PaginationEvent::Waiting>(&event.value)) {
        waitingUntil = waiting->until;
        waitingWhy = waiting->why;
    } else if (const auto* reading = std::get_if<RateLimitReading>(&event.value)) {
        rate = *reading;
    }
}

QString PaginationProgress::label(std::int64_t cap) const
{
    // One page without items reads "1 page (cap 100)".
    QString text = QString::number(fetched) + (fetched == 1 ? QStringLiteral(" page") : QStringLiteral(" pages"));
    if (items > 0)
        text += QStringLiteral(", %1 items").arg(items);
    return text + QStringLiteral(" (cap %1)").arg(cap);
}

std::optional<QString> PaginationProgress::waitingLine(Instant now) const
{
    if (!waitingUntil)
        return std::nullopt;
    const double remaining = std::chrono::duration<double>(*waitingUntil - now).count();
    // Written as a negation so that zero, negative and NaN all mean no wait. The stored end may be
    // past, as only a page clears it in apply.
    if (!(remaining > 0))
        return std::nullopt;
    return qString(waitingWhy) + QStringLiteral(" Waiting ") + qString(RateLimit::countdown(remaining))
        + QStringLiteral(" before the next request.");
}

} // namespace vellumbry::app
