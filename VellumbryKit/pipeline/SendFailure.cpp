/*
 * Chooses the sentence shown for a failed send and answers two questions about the failure:
 * whether the local network was blocked and whether it was a cancellation. An error held in an
 * exception_ptr is rethrown to regain its type and then takes the same path as a plain exception.
 * A URLError is worded by its code and host, with its own what() as the last resort; other
 * exceptions give their what(). No state is kept between calls.
 */
#include "pipeline/SendFailure.h"

#include "base/Cancellation.h"

#include "building/URLText.h"
#include "transport/Hosts.h"
#include "transport/URLError.h"

#include <optional>

namespace vellumbry {

namespace {

// The failing URL's host as the platform's URL type gives it: without IPv6 brackets, empty
// when there is no URL or no host.
std::string hostOf(const URLError& error)
{
    const std::optional<URLText::Components> parts = URLText::parse(error.failingURL());
    if (!parts || !parts->host)
        return {};
    std::string host = *parts->host;
    // "[fe80::1]" has nine characters, so the seven between the brackets remain: "fe80::1". The
    // size check keeps a lone bracket from counting as both ends.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

// Gives `handle` the exception behind the pointer, or returns `fallback` when there is none or
// when it does not derive from std::exception. `handle` runs inside the catch block, where
// `thrown` is still alive.
template <typename Result, typename Handle>
Result withException(const std::exception_ptr& error, Result fallback, Handle handle)
{
    // Must come before the rethrow, since rethrowing a null pointer is undefined.
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return handle(thrown);
    } catch (...) {
        return fallback;
    }
}

std::string urlErrorMessage(const URLError& error)
{
    using Code = URLError::Code;
    const std::string host = hostOf(error);
    switch (error.code()) {
    case Code::notConnectedToInternet:
        // Tested before the general sentence, which would wrongly blame the internet connection
        // when the server is on a private address.
        if (SendFailure::isLocalNetworkBlocked(error))
            return "Vellumbry couldn’t reach your local network. Check that no firewall or sandbox keeps "
                   "Vellumbry off the local network, then send again.";
        return "This computer isn’t connected to the internet.";
    case Code::cannotFindHost:
        return "Couldn’t find the server “" + host + "”. Check the URL.";
    case Code::cannotConnectToHost:
        return "Couldn’t connect to " + (host.empty() ? std::string("the server") : host) + ". Is the server running?";
    case Code::timedOut:
        return "The request timed out.";
    case Code::clientCertificateRequired:
        return "The server asked for a client certificate, and none is chosen for “" + host
            + "”. Add one in Settings ▸ Client Certificates.";
    case Code::clientCertificateRejected:
        // Without a certificate name the sentence would have a gap, so the error goes on to the
        // general wording below.
        if (error.detail().empty())
            break;
        return "The server didn’t accept the client certificate “" + error.detail() + "” chosen for “" + host
            + "”. Check its hosts in Settings ▸ Client Certificates, or add the one the server expects.";
    default:
        break;
    }
    // Reached by codes without a sentence of their own; only certificate failures go on, and a
    // local host then gets the hint about the setting.
    if (!error.isCertificateFailure())
        return error.what();
    if (Hosts::isLocal(host))
        return "The server’s certificate isn’t trusted. For a local server with a self-signed certificate, turn "
               "on “Allow self-signed certificates on local servers” in Settings.";
    return "The server’s certificate isn’t trusted, so Vellumbry didn’t send the request.";
}

} // namespace

std::string SendFailure::message(const std::exception& error)
{
    // The cast looks at the dynamic type, so a URLError passed as a plain std::exception still
    // gets its detailed sentence.
    if (const auto* urlError = dynamic_cast<const URLError*>(&error))
        return urlErrorMessage(*urlError);
    return error.what();
}

std::string SendFailure::message(const std::exception_ptr& error)
{
    return withException(
        error, std::string("The request failed."), [](const std::exception& thrown) { return message(thrown); });
}

bool SendFailure::isLocalNetworkBlocked(const std::exception& error)
{
    const auto* urlError = dynamic_cast<const URLError*>(&error);
    if (urlError == nullptr || urlError->code() != URLError::Code::notConnectedToInternet)
        return false;
    const std::string host = hostOf(*urlError);
    // Without a host nothing shows that the server was on a private network, so the answer is no.
    return !host.empty() && Hosts::isPrivate(host);
}

bool SendFailure::isLocalNetworkBlocked(const std::exception_ptr& error)
{
    return withException(error, false, [](const std::exception& thrown) { return isLocalNetworkBlocked(thrown); });
}

bool SendFailure::isCancellation(const std::exception_ptr& error)
{
    try {
        // Rethrowing is how the held type can be tested; types derived from CancellationError
        // match too.
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace vellumbry
