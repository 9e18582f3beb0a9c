#pragma once

#include "model/APIRequest.h"
#include "model/RequestDefaults.h"

#include <string_view>

namespace vellumbry {

// A copy of a request made with the secret scrubber's mask ("•••" where a secret stood, as the
// history and the kept edits' file keep them) has lost those values: the mask is never a value of
// its own, to be saved, stored or sent.
struct MaskedValues {
    static bool holdsMask(std::string_view value);

    // The request with each value that holds the mask taken from `fallback`: the same auth field,
    // the row of the same name (the first such row not taken yet), the same query item of the URL,
    // the URL's password.
    // Where `fallback` has no such value, or holds the mask there too, an auth field or a query
    // value is left empty and a row goes.
    static APIRequest unmasked(const APIRequest& masked, const APIRequest& fallback);
    // The same for what a collection or folder gives its requests (auth fields, headers, variables).
    static RequestDefaults unmasked(const RequestDefaults& masked, const RequestDefaults& fallback);
};

} // namespace vellumbry
