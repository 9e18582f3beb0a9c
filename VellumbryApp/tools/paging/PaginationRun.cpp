/*
 * Runs the paginator on a worker and brings its events and result back to the main thread. Events
 * go through the run's own mailbox, while the result is returned as a closure for the model to
 * run. Both hold copies of the handlers, so neither needs the PaginationRun object itself.
 */
#include "PaginationRun.h"

#include "AppModel.h"
#include "Mailbox.h"

#include <QPointer>

#include <variant>

namespace vellumbry::app {

PaginationRun::PaginationRun(AppModel& model, QObject* receiver, PreparedRequest request, PaginationSettings settings,
    EventHandler onEvent, FinishHandler onFinish)
    : events_(std::make_shared<Mailbox>(receiver))
{
    QPointer<QObject> guarded(receiver);
    model.runInBackground([&model, guarded, runner = model.runner(), request = std::move(request),
                              settings = std::move(settings), cancel = cancel_, events = events_,
                              onEvent = std::move(onEvent), onFinish = std::move(onFinish)]() -> std::function<void()> {
        // Runs on the worker thread; the sheet's state is touched only by what is posted.
        PaginationResult result = Paginator::run(
            request, settings, *runner->client(),
            [&](const PaginationEvent& event) {
                // The event is const and its page belongs to the paginator, so the body is cleared
                // in a copy.
                PaginationEvent posted = event;
                // The sheet counts pages; the bodies stay with the result.
                if (auto* page = std::get_if<FetchedPage>(&posted.value))
                    page->body.clear();
                events->post([onEvent, posted = std::move(posted)] { onEvent(posted); });
            },
            cancel);
        // The reading is recorded before the receiver is checked, so it counts even after the
        // sheet has gone.
        return [&model, guarded, onFinish, result = std::move(result)]() mutable {
            if (result.lastRate)
                model.recordRateLimit(*result.lastRate);
            if (guarded)
                onFinish(std::move(result));
        };
    });
}

PaginationRun::~PaginationRun()
{
    // Cancelling stops the worker, and closing drops events already posted.
    cancel_.cancel();
    events_->close();
}

} // namespace vellumbry::app
