#pragma once

#include "building/PreparedRequest.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumbry::testing {

// A prepared request with only the parts the writers read.
inline PreparedRequest prepared(std::string method, std::string url, std::vector<Header> headers = {},
    std::optional<std::string> body = std::nullopt)
{
    PreparedRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    return request;
}

} // namespace vellumbry::testing
