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
    // Replaces by `mask` each place where the text holds the value with some of its characters
    // written as HTML character references ("&amp;", "&quot;", "&#39;", "&#x27;"), as a page that
    // echoes what it was sent escapes it. The value as it is, with no reference in it, is left for
    // the caller's other forms.
    static void maskHTMLEscaped(std::string& text, std::string_view value, std::string_view mask);
};

}  // namespace vellumbry
