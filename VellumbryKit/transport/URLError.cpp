/*
 * Turns an error code and an optional detail into the sentence a user reads, and sorts certificate
 * trouble into codes. The constructor builds the sentence once, through describe, and hands it to
 * std::runtime_error, so what() returns it. certificateFailure maps an OpenSSL verify result to a
 * code, and isCertificateFailure later tells whether an error's code belongs to the server's side
 * of TLS.
 */
#include "transport/URLError.h"

#include <openssl/x509_vfy.h>

namespace vellumbry {

namespace {

std::string describe(URLError::Code code, const std::string& detail)
{
    using Code = URLError::Code;
    // The detail shows up in a few cases only; for the others it is kept on the error but not in
    // its text. There is no default, so a compiler can warn when a new code has no sentence; the
    // return after the switch serves values outside the enumeration.
    switch (code) {
    case Code::unknown:
        return detail.empty() ? "The request failed." : "The request failed: " + detail;
    case Code::badURL:
        return "The URL isn’t valid.";
    case Code::unsupportedURL:
        return "Only http and https URLs can be sent.";
    // TransferSetup::invalidHeader passes the header's name as the detail, so the value never
    // appears in the message.
    case Code::invalidHeader:
        return "A header holds a line break, so the request wasn’t sent: " + detail;
    case Code::timedOut:
        return "The request timed out.";
    case Code::cannotFindHost:
        return "A server with the specified host name couldn’t be found.";
    case Code::cannotConnectToHost:
        return "Couldn’t connect to the server.";
    case Code::notConnectedToInternet:
        return "The network can’t be reached.";
    case Code::networkConnectionLost:
        return "The network connection was lost.";
    case Code::badServerResponse:
        if (detail.empty())
            return "The server’s answer was malformed, so it couldn’t be read.";
        return "The server’s answer couldn’t be used: " + detail;
    case Code::headersTooLarge:
        return "The server’s answer was too large: its headers are longer than Vellumbry reads.";
    case Code::cannotDecodeContentData:
        return "The response’s content couldn’t be decoded.";
    case Code::secureConnectionFailed:
        return "A secure connection to the server couldn’t be made.";
    case Code::serverCertificateUntrusted:
        return "The server’s certificate isn’t valid.";
    case Code::serverCertificateHasBadDate:
        return "The server’s certificate has expired.";
    case Code::serverCertificateNotYetValid:
        return "The server’s certificate isn’t valid yet.";
    case Code::serverCertificateHasUnknownRoot:
        return "The server’s certificate was signed by an unknown authority.";
    // With a detail, the sentence quotes it as the certificate's name.
    case Code::clientCertificateRejected:
        if (detail.empty())
            return "The server didn’t accept the client certificate.";
        return "The server didn’t accept the client certificate “" + detail + "”.";
    case Code::clientCertificateRequired:
        return "The server asked for a client certificate, and none was offered.";
    case Code::dataLengthExceedsMaximum:
        return "The server’s answer is larger than allowed.";
    }
    return "The request failed.";
}

}  // namespace

// The base class is initialised before the members, so describe reads detail before it is moved
// into detail_.
URLError::URLError(Code code, std::string failingURL, std::string detail)
    : std::runtime_error(describe(code, detail))
    , code_(code)
    , failingURL_(std::move(failingURL))
    , detail_(std::move(detail))
{
}

URLError::Code URLError::certificateFailure(long verifyResult)
{
    // Expects the result of a verification that failed: X509_V_OK has no case and would come out
    // as untrusted, like every other result not listed.
    switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return Code::serverCertificateHasBadDate;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return Code::serverCertificateNotYetValid;
    // In these four cases the chain ends at a self-signed certificate that isn't trusted, or an
    // issuer can't be found.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        return Code::serverCertificateHasUnknownRoot;
    default:
        return Code::serverCertificateUntrusted;
    }
}

bool URLError::isCertificateFailure() const
{
    // secureConnectionFailed counts too, though certificateFailure never returns it. The two
    // client certificate codes fall to the default, so a refused or absent client certificate
    // gives false.
    switch (code_) {
    case Code::secureConnectionFailed:
    case Code::serverCertificateUntrusted:
    case Code::serverCertificateHasBadDate:
    case Code::serverCertificateNotYetValid:
    case Code::serverCertificateHasUnknownRoot:
        return true;
    default:
        return false;
    }
}

}  // namespace vellumbry
