#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// What the history writes in place of credentials in a request's URL.
struct HistoryMasking {
    // The URL text with the values of secret query parameters (secret-looking names, and "key",
    // "sig", "signature", "code") replaced by "•••"; everything else stays as written.
    static std::string maskSecretQueryValues(std::string_view url);
    // The values maskSecretQueryValues replaces, as written.
    static std::vector<std::string> secretQueryValues(std::string_view url);
};

}  // namespace vellumbry
