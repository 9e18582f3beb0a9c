#pragma once

#include <stdexcept>
#include <string>

namespace vellumbry {

// A request failed on the wire: the server could not be found or reached, the connection or
// its TLS handshake failed, or it went quiet for longer than the time-out. what() describes it
// in a sentence; callers that word errors for the user look at code() and failingURL().
class URLError : public std::runtime_error {
public:
    enum class Code {
        unknown,
        badURL,
        unsupportedURL,
        invalidHeader,
        timedOut,
        cannotFindHost,
        cannotConnectToHost,
        notConnectedToInternet,
        networkConnectionLost,
        badServerResponse,
        headersTooLarge,
        cannotDecodeContentData,
        secureConnectionFailed,
        serverCertificateUntrusted,
        serverCertificateHasBadDate,
        serverCertificateNotYetValid,
        serverCertificateHasUnknownRoot,
        clientCertificateRejected,
        clientCertificateRequired,
        dataLengthExceedsMaximum,
    };

    // `detail` completes the sentence of an unknown failure (the library's own words), says what
    // was wrong with a server's answer that was read but can't be used, and names the client
    // certificate a server did not accept.
    URLError(Code code, std::string failingURL, std::string detail = {});

    Code code() const { return code_; }
    const std::string& failingURL() const { return failingURL_; }
    const std::string& detail() const { return detail_; }
    // The code for an OpenSSL certificate verification result (X509_V_ERR_…).
    static Code certificateFailure(long verifyResult);

    // One of the five failures of the server's certificate or the TLS handshake.
    bool isCertificateFailure() const;

    friend bool operator==(const URLError& a, const URLError& b)
    {
        return a.code_ == b.code_ && a.failingURL_ == b.failingURL_;
    }

private:
    Code code_;
    std::string failingURL_;
    std::string detail_;
};

}  // namespace vellumbry
