/*
 * Checks the sentences shown to the user when a send fails. SendFailure::message chooses by error
 * code and, for some codes, by the host in the failed URL; isLocalNetworkBlocked picks out the one
 * case where a private address had no route. Both accept the error itself or an exception_ptr, and
 * the two forms must agree.
 */
#include "pipeline/SendFailure.h"

#include "base/Cancellation.h"
#include "building/BuildError.h"
#include "transport/URLError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using Code = URLError::Code;

TEST(SendFailureTests, WireFailuresNameTheHostAndWhatToTry)
{
    const std::string selfSigned
        = "The server’s certificate isn’t trusted. For a local server with a self-signed "
          "certificate, turn on “Allow self-signed certificates on local servers” in Settings.";
    const std::string untrusted = "The server’s certificate isn’t trusted, so Vellumbry didn’t send the request.";
    const std::vector<std::tuple<Code, std::string, std::string>> cases {
        { Code::notConnectedToInternet, "https://api.example.com/x", "This computer isn’t connected to the internet." },
        { Code::notConnectedToInternet, "http://localhost:8080/", "This computer isn’t connected to the internet." },
        { Code::notConnectedToInternet, "http://192.168.1.20/",
            "Vellumbry couldn’t reach your local network. Check that no firewall or sandbox keeps Vellumbry off the "
            "local network, then send again." },
        { Code::cannotFindHost, "https://nowhere.example/",
            "Couldn’t find the server “nowhere.example”. Check the URL." },
        { Code::cannotFindHost, "", "Couldn’t find the server “”. Check the URL." },
        { Code::cannotConnectToHost, "http://[::1]:9/", "Couldn’t connect to ::1. Is the server running?" },
        { Code::cannotConnectToHost, "", "Couldn’t connect to the server. Is the server running?" },
        { Code::timedOut, "https://a.example/", "The request timed out." },
        { Code::serverCertificateUntrusted, "https://127.0.0.1:8443/", selfSigned },
        { Code::serverCertificateHasBadDate, "https://printer.local/", selfSigned },
        { Code::serverCertificateHasUnknownRoot, "https://api.example.com/", untrusted },
        { Code::secureConnectionFailed, "https://10.0.0.5/", selfSigned },
        { Code::networkConnectionLost, "https://a.example/", "The network connection was lost." },
    };
    for (const auto& [code, url, sentence] : cases) {
        const URLError error(code, url);
        EXPECT_EQ(SendFailure::message(error), sentence) << url;
        // The stored exception has to be unwrapped to the same URLError, or the sentence would
        // lose its code and host.
        EXPECT_EQ(SendFailure::message(std::make_exception_ptr(error)), sentence) << url;
    }
}

TEST(SendFailureTests, OtherErrorsSpeakForThemselves)
{
    const BuildError build(BuildError::Kind::invalidURL, "");
    EXPECT_EQ(SendFailure::message(build), build.what());
    EXPECT_EQ(SendFailure::message(std::make_exception_ptr(CancellationError())), "Cancelled.");
    // An int is not a std::exception and has no text to show, so the general sentence stands in.
    EXPECT_EQ(SendFailure::message(std::make_exception_ptr(42)), "The request failed.");
}

TEST(SendFailureTests, OnlyAPrivateHostWithoutRouteIsALocalNetworkBlock)
{
    // Both conditions must hold: the code is notConnectedToInternet and the host is private but
    // not loopback. The link-local fe80::1 counts as private. The last row shares its address with
    // the first, but a failed connection is not a missing route.
    const std::vector<std::tuple<Code, std::string, bool>> cases {
        { Code::notConnectedToInternet, "http://192.168.1.20/", true },
        { Code::notConnectedToInternet, "http://[fe80::1]/", true },
        { Code::notConnectedToInternet, "http://localhost/", false },
        { Code::notConnectedToInternet, "http://127.0.0.1/", false },
        { Code::notConnectedToInternet, "https://api.example.com/", false },
        { Code::notConnectedToInternet, "", false },
        { Code::cannotConnectToHost, "http://192.168.1.20/", false },
    };
    for (const auto& [code, url, blocked] : cases) {
        EXPECT_EQ(SendFailure::isLocalNetworkBlocked(URLError(code, url)), blocked) << url;
        EXPECT_EQ(SendFailure::isLocalNetworkBlocked(std::make_exception_ptr(URLError(code, url))), blocked) << url;
    }
    EXPECT_FALSE(SendFailure::isLocalNetworkBlocked(std::make_exception_ptr(CancellationError())));
}

} // namespace
} // namespace vellumbry
