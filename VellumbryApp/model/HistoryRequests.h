#pragma once

#include "model/APIRequest.h"

#include <string>
#include <vector>

namespace vellumbry::app {

// A request taken back from the history, which keeps its secrets written as "•••": those
// places are emptied, so that saving it never stores the mask as a secret value and sending it
// never sends it.
struct TakenBackRequest {
    APIRequest request;
    // The emptied places as the user finds them ("the header Authorization", "the query
    // parameter api_key"), each once, in the order of the request's fields.
    std::vector<std::string> emptied;
};

TakenBackRequest withoutMasks(APIRequest request);

}  // namespace vellumbry::app
