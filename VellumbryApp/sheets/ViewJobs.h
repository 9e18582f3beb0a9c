#pragma once

#include "Mailbox.h"
#include "Workers.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vellumbry::app {

// Blocking work of one view (keyring reads, certificate imports, clearing cookies) on worker
// threads, each result handed back to the view on the main thread while the view exists. Going
// away waits for the jobs still running; their results are dropped.
class ViewJobs {
public:
    explicit ViewJobs(QObject* view)
        : mailbox_(std::make_shared<Mailbox>(view))
    {
    }
    ~ViewJobs()
    {
        mailbox_->close();
        workers_.reset();
    }
    ViewJobs(const ViewJobs&) = delete;
    ViewJobs& operator=(const ViewJobs&) = delete;

    // `work` runs on a worker; `done` gets what it returned, on the view's thread.
    template <class Result> void run(std::function<Result()> work, std::function<void(Result)> done)
    {
        workers_->start([work = std::move(work), done = std::move(done), mailbox = mailbox_]() mutable {
            Result result = work();
            mailbox->post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
        });
    }

private:
    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<Workers> workers_ = std::make_unique<Workers>();
};

} // namespace vellumbry::app
