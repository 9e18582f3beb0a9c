#pragma once

#include "model/APIRequest.h"

namespace vellumbry::app {

// The history keeps requests with their secrets written as "•••". A request taken back from it
// gets empty fields in those places, so saving it never stores the mask as a secret value.
APIRequest withoutMasks(APIRequest request);

}  // namespace vellumbry::app
