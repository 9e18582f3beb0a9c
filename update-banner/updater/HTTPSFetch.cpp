/*
 * Follows redirects by hand, one request per hop. start() sends a request with the client's own
 * following turned off; the completion posts the result to the main thread, where httpsTarget()
 * decides whether to hand it to `done` or to call start() again with one redirect fewer. The
 * request as sent, the cancel token and the callbacks travel along in the lambdas, so nothing is
 * kept between calls.
 */
#include "HTTPSFetch.h"

#include "transport/HTTPClient.h"

#include <QString>
#include <QUrl>

namespace vellumbry::app::HTTPSFetch {

namespace {

constexpr std::size_t progressStep = 64 * 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The next hop's address when the answer is a redirect to https, else none.
std::optional<std::string> httpsTarget(const std::string& from, const HTTPResponse& response)
{
    if (!isRedirect(response.status))
        return std::nullopt;
    const auto location = response.value("Location");
    if (!location)
        return std::nullopt;
    // A relative Location is resolved against the address just asked and takes over its scheme, so
    // it passes the https test below.
    const QUrl next
        = QUrl(QString::fromStdString(from)).resolved(QUrl(QString::fromStdString(*location), QUrl::StrictMode));
    if (!next.isValid() || next.scheme() != QStringLiteral("https") || next.host().isEmpty())
        return std::nullopt;
    return next.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace

void start(std::shared_ptr<HTTPClient> client, PreparedRequest request, MainThreadPost mainThread, Done done,
    CancelToken cancel, int redirectsLeft, Progress progress)
{
    // Otherwise the client could follow a redirect itself before its scheme was looked at.
    request.followRedirects = false;
    const PreparedRequest sent = request;
    // The completion runs on the client's own thread and must never hold the last reference
    // to the client, whose end joins that thread.
    const std::weak_ptr<HTTPClient> weakClient = client;
    HTTPClient::Progress told;
    if (progress) {
        // Runs on the client's thread: what was last posted is known there alone.
        told = [mainThread, progress, posted = std::size_t { 0 }](std::size_t received) mutable {
            if (received < posted)
                posted = 0; // a new hop
            // With 65536 as the step, a count of 70000 is posted, and the next one goes out at
            // 135536 or later. The last bytes of a body may therefore go unreported.
            if (received - posted < progressStep)
                return;
            posted = received;
            mainThread.post([progress, received] { progress(received); });
        };
    }
    client->start(
        std::move(request), {}, cancel,
        [weakClient, sent, mainThread, done = std::move(done), cancel, redirectsLeft, progress](
            HTTPClient::Result result) mutable {
            mainThread.post([weakClient, sent = std::move(sent), mainThread, done = std::move(done), cancel,
                                redirectsLeft, progress = std::move(progress), result = std::move(result)]() mutable {
                const auto next
                    = result.response && redirectsLeft > 0 ? httpsTarget(sent.url, *result.response) : std::nullopt;
                auto client = weakClient.lock();
                // When the client's owners have let go of it meanwhile, no further hop is sent and
                // the redirect itself is the outcome.
                if (!next || !client) {
                    done({ std::move(result.response), result.error });
                    return;
                }
                PreparedRequest hop = sent;
                hop.url = *next;
                // A 303 asks for the result to be fetched with GET, so a POST loses its method and
                // body here; the other redirects repeat the request as it was.
                if (result.response->status == 303 && hop.method != "HEAD") {
                    hop.method = "GET";
                    hop.body.reset();
                }
                // Starting with 5 left, at most six requests go out; a redirect in answer to the
                // sixth goes to `done`.
                HTTPSFetch::start(std::move(client), std::move(hop), mainThread, std::move(done), cancel,
                    redirectsLeft - 1, std::move(progress));
            });
        },
        std::move(told));
}

} // namespace vellumbry::app::HTTPSFetch
