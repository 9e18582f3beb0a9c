#pragma once

#include "building/SendContext.h"
#include "model/APICollection.h"
#include "model/APIRequest.h"

namespace vellumbry {

// What one send needs. The request is the one stored in the collection: its id locates the
// folders whose defaults and scripts apply.
struct RunInput {
    APIRequest request;
    APICollection collection;
    SendContext context;
    // Whether scripts, tests and assertions may run for this send.
    bool scriptsEnabled = false;
};

} // namespace vellumbry
