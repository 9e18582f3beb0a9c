#pragma once

#include "model/APIRequest.h"
#include "model/Body.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// One item of a link's query: name and value percent-decoded, "+" left as it is. An item
// written without "=" has no value; one ending in "=" has an empty value.
struct QueryItem {
    std::string name;
    std::optional<std::string> value;

    friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

// A new request described by a `vellumbry://request?…` link, for the user to check and send.
struct RequestPrefill {
    struct Header {
        std::string name;
        std::string value;

        friend bool operator==(const Header&, const Header&) = default;
    };

    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body;
    Body::Mode bodyMode = Body::Mode::none;
    std::string name;

    // The prefill the items describe, or none when any item breaks a rule: a repeated
    // method, url, body, bodyType or name; a method that is not 1–20 letters, "-" or "_";
    // a URL that is not http(s) or a {{variable}}; more than 50 headers or a malformed one;
    // an oversized text; a control character where none belongs; or nothing to fill in.
    static std::optional<RequestPrefill> fromQueryItems(const std::vector<QueryItem>& items);

    // The value of the first item with exactly this name; none also when it has no value.
    static std::optional<std::string> firstValue(std::string_view name, const std::vector<QueryItem>& items);

    // A new HTTP request with the prefill's method, URL, headers, body and name.
    APIRequest request() const;

    friend bool operator==(const RequestPrefill&, const RequestPrefill&) = default;
    std::size_t hash() const;
};

// True when any Unicode scalar of the UTF-8 text is in the general category Control (Cc:
// U+0000–U+001F and U+007F–U+009F), or when the text is not valid UTF-8.
bool containsControlCharacter(std::string_view text);

}  // namespace vellumbry

template <> struct std::hash<vellumbry::RequestPrefill> {
    std::size_t operator()(const vellumbry::RequestPrefill& value) const { return value.hash(); }
};
