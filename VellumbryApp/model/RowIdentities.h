#pragma once

#include "model/APICollection.h"
#include "model/APIRequest.h"

namespace vellumbry::app {

// A request read again from its file gets fresh row ids, and an editor keyed by them would make
// every line anew: the field being typed in would lose the focus and the next key press. The
// rows read again take the ids of the rows shown before: an equal row first, in order, then the
// row at the same place.
void keepRowIdentities(const APIRequest& shown, APIRequest& read);
// The same for every request of `read` that `shown` holds under the same id.
void keepRowIdentities(const APICollection& shown, APICollection& read);

} // namespace vellumbry::app
