#pragma once

#include "base/Cancellation.h"
#include "building/PreparedRequest.h"
#include "tools/Paginator.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vellumbry::app {

class AppModel;
class Mailbox;

// One Fetch All Pages run, started on a thread of the app model's workers and sending with the
// app's HTTP client. Whatever it reports reaches the main thread only, in the order reported:
// the events through a mailbox of the run's receiver (the sheet), the result through the
// model's own. The model records the run's last rate-limit reading even when the receiver is
// gone by then. Main thread only.
class PaginationRun {
public:
    using EventHandler = std::function<void(const PaginationEvent&)>;
    using FinishHandler = std::function<void(PaginationResult)>;

    // The handlers run on the main thread, and only while `receiver` exists.
    PaginationRun(AppModel& model, QObject* receiver, PreparedRequest request, PaginationSettings settings,
        EventHandler onEvent, FinishHandler onFinish);
    // Cancels the run and drops whatever it has not delivered yet.
    ~PaginationRun();
    PaginationRun(const PaginationRun&) = delete;
    PaginationRun& operator=(const PaginationRun&) = delete;

    // Stops sending and waiting at once; the result (stop "Cancelled.") still arrives.
    void cancel() const { cancel_.cancel(); }

private:
    CancelToken cancel_;
    // Bound to the receiver; closed when the run goes, so no event reaches a sheet that closed.
    std::shared_ptr<Mailbox> events_;
};

} // namespace vellumbry::app
