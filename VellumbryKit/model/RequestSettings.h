#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <cstdint>

namespace vellumbry {

// URL encoding, time-out and redirect handling of one request.
struct RequestSettings {
    bool encodeURL = true;
    double timeout = 0;  // milliseconds; 0 uses the app's default time-out (which is in seconds)
    bool followRedirects = true;
    std::int64_t maxRedirects = 5;

    // Throws EncodeError when the time-out is not a finite number.
    Tree toJSON() const;
    static RequestSettings fromJSON(const Tree& json);  // throws DecodeError

    friend bool operator==(const RequestSettings& a, const RequestSettings& b);
    std::size_t hash() const;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::RequestSettings> {
    std::size_t operator()(const vellumbry::RequestSettings& value) const { return value.hash(); }
};
