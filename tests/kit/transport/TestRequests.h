#pragma once

#include "building/PreparedRequest.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumbry::testing {

// A request as the builder would hand it to the client, with a time-out that a slow test
// machine doesn't reach.
inline PreparedRequest request(std::string method, std::string url, std::vector<Header> headers = {},
    std::optional<std::string> body = std::nullopt)
{
    PreparedRequest prepared;
    prepared.method = std::move(method);
    prepared.url = std::move(url);
    prepared.headers = std::move(headers);
    prepared.body = std::move(body);
    prepared.timeout = 20;
    return prepared;
}

}  // namespace vellumbry::testing
