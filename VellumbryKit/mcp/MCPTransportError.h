#pragma once

#include <stdexcept>
#include <string>

namespace vellumbry {

// Why a channel could not carry a JSON-RPC exchange; what() is the sentence the user sees.
class MCPTransportError : public std::runtime_error {
public:
    enum class Kind { http, timeout, exited, noResponse, launch };

    // An HTTP exchange ended without a usable JSON-RPC answer; the body is kept whole.
    static MCPTransportError http(int status, std::string body);
    // `what` names the request that got no answer ("tools/list", "the request").
    static MCPTransportError timeout(std::string what);
    static MCPTransportError exited(std::string text);
    static MCPTransportError noResponse(std::string text);
    static MCPTransportError launch(std::string text);

    Kind kind() const { return kind_; }
    // The status of `http`; 0 for the other kinds.
    int status() const { return status_; }
    // The body of `http`, the phrase of `timeout`, the whole text of the others.
    const std::string& detail() const { return detail_; }

    friend bool operator==(const MCPTransportError& a, const MCPTransportError& b)
    {
        return a.kind_ == b.kind_ && a.status_ == b.status_ && a.detail_ == b.detail_;
    }

private:
    MCPTransportError(Kind kind, int status, std::string detail);
    static std::string describe(Kind kind, int status, const std::string& detail);

    Kind kind_;
    int status_;
    std::string detail_;
};

}  // namespace vellumbry
