#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace vellumbry::app {

// Runs `work` on a thread of the shared pool and gives its future; a QFutureWatcher owned by
// the window brings the value back to the main thread, and a window that closes first drops it.
// The work must hold copies only: it shares nothing with the window. It gets the promise, whose
// progress the watcher brings to the main thread (a few times a second at most).
template <class T> QFuture<T> runReportingProgress(std::function<T(QPromise<T>&)> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        try {
            promise->addResult(work(*promise));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// The same for work that reports no progress.
template <class T> QFuture<T> runInBackground(std::function<T()> work)
{
    return runReportingProgress<T>([work = std::move(work)](QPromise<T>&) { return work(); });
}

}  // namespace vellumbry::app
