#pragma once

#include "support/TempDir.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vellumbry::testing {

// Debian's httpbin as a real HTTP peer on 127.0.0.1, run by Debian's own /usr/bin/python3 (a
// python3 earlier on PATH may not have the package). The constructor starts it on a free port
// and waits until it answers; when it cannot run here, running() is false and failure() says
// why, so tests can skip with that reason. The destructor ends its whole process group.
class HTTPBinServer {
public:
    HTTPBinServer();
    ~HTTPBinServer();
    HTTPBinServer(const HTTPBinServer&) = delete;
    HTTPBinServer& operator=(const HTTPBinServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& failure() const { return failure_; }
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:port/path".
    std::string url(std::string_view path = "/") const;

private:
    // Empty when the server answers on port_; otherwise why it does not.
    std::string start();
    void stop();

    TempDir logs_;  // holds the server's output, read back when it fails to start
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string failure_;
};

}  // namespace vellumbry::testing
