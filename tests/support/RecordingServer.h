#pragma once

#include "support/LocalHTTPServer.h"

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumbry::testing {

// A local server that answers every request with 200 "ok" and keeps the requests it received.
class RecordingServer {
public:
    RecordingServer()
        : server_([this](const LocalHTTPServer::Request& request) {
            const std::lock_guard lock(lock_);
            received_.push_back(request);
            return LocalHTTPServer::Response { 200, {}, "ok" };
        })
    {
    }

    std::string url(std::string_view path = "/") const { return server_.url(path); }

    // The requests received since the last call.
    std::vector<LocalHTTPServer::Request> takeReceived()
    {
        const std::lock_guard lock(lock_);
        return std::exchange(received_, {});
    }

private:
    std::mutex lock_;  // guards received_, filled on the server's connection threads
    std::vector<LocalHTTPServer::Request> received_;
    LocalHTTPServer server_;
};

} // namespace vellumbry::testing
