/*
 * Prepares requests on worker threads, opens the burst and paginate sheets for the selected
 * request, and records rate limits by host. A preparation collects its input on the calling side,
 * builds the request on a worker, and hands its result back through the mailbox. Its cancel token
 * stays in prepareCancels_ until that result is delivered.
 */
#include "AppModel.h"

#include "base/ASCIIText.h"

#include <QMetaObject>

#include <algorithm>

namespace vellumbry::app {

namespace {

    // Flattens the two layers of the outcome into a request or a sentence to show. No value at all
    // means the preparation was cancelled, while an outcome without a request carries its own
    // error.
    AppModel::PrepareResult preparedOrError(std::optional<RequestRunner::Prepared> prepared, const std::string& label)
    {
        if (!prepared)
            return std::string(RequestRunner::cancelledText);
        RunOutcome& outcome = prepared->first;
        if (!outcome.prepared)
            return outcome.error.value_or("Couldn\u2019t build the request.");
        const std::string& url = outcome.prepared->url;
        const std::string scheme = asciiLowercased(url.substr(0, url.find(':')));
        if (scheme != "http" && scheme != "https")
            return label + " sends HTTP and HTTPS requests only.";
        return std::move(*outcome.prepared);
    }

}  // namespace

void AppModel::recordRateLimit(const HTTPResponse& response, const std::optional<std::string>& host)
{
    if (!host || host->empty())
        return;
    // The reading is compared before and after, so a response that changes nothing for this host
    // emits no signal.
    const auto before = rateLimits_.reading(*host);
    rateLimits_.record(response, *host, Instant(platform_.clock()));
    if (rateLimits_.reading(*host) != before)
        emit rateLimitsChanged();
}

void AppModel::recordRateLimit(const RateLimitReading& reading)
{
    const auto before = rateLimits_.reading(reading.host);
    rateLimits_.record(reading);
    if (rateLimits_.reading(reading.host) != before)
        emit rateLimitsChanged();
}

CancelToken AppModel::prepareRequest(const APIRequest& request, const Workspace& workspace, const std::string& label,
    std::function<void(PrepareResult)> done)
{
    if (std::optional<std::string> unknown = unknownSettings(workspace)) {
        // Said where the sheet says why a build failed, as it would be: after this call.
        QMetaObject::invokeMethod(
            this, [done = std::move(done), sentence = std::move(*unknown)] { done(sentence); }, Qt::QueuedConnection);
        // This token is tied to no preparation; cancelling it does not stop the queued call to
        // done.
        return {};
    }
    // The script question is never asked here: untrusted scripts are skipped.
    const bool runScripts
        = trustsScripts(workspace.secretID()) || !RequestRunner::hasScripts(request, workspace.collection());
    // Built before the worker starts, so the worker holds its own input and never the workspace
    // reference.
    RunInput input = makeRunInput(request, workspace, runScripts);
    const CancelToken cancel;
    const std::uint64_t id = nextPrepare_++;
    // Registered before the worker starts, so the entry exists by the time the delivery erases it.
    prepareCancels_.emplace(id, cancel);
    startWorker([this, runner = runner_, input = std::move(input), cancel, label, done = std::move(done),
                    id]() -> std::function<void()> {
        PrepareResult result
            = preparedOrError(RequestRunner::prepare(input, cancel, runner->engines(), runner->threads()), label);
        return [this, id, done, result = std::move(result)] {
            prepareCancels_.erase(id);
            done(result);
        };
    });
    return cancel;
}

void AppModel::openBurst()
{
    openToolSheet(ToolSheet::burst);
}

void AppModel::openFetchAllPages()
{
    openToolSheet(ToolSheet::paginate);
}

void AppModel::openToolSheet(ToolSheet tool)
{
    const auto selected = selectedRequest();
    if (!selected || !isHTTPLike(selected->second.kind))
        return;
    const UUID& workspaceID = selected->first->id();
    const std::string& requestID = selected->second.id;
    if (tool == ToolSheet::burst)
        setSheet(Sheet { Sheet::Burst { workspaceID, requestID } });
    else
        setSheet(Sheet { Sheet::Paginate { workspaceID, requestID } });
}

// The work runs on a pool thread and returns a second function, which goes to the mailbox. The
// mailbox is captured itself, so posting does not go through the model.
void AppModel::startWorker(std::function<std::function<void()>()> work)
{
    workers_->start([mailbox = mailbox_, work = std::move(work)] { mailbox->post(work()); });
}

}  // namespace vellumbry::app
