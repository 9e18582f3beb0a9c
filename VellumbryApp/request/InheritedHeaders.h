#pragma once

#include "model/APICollection.h"

#include <string>
#include <vector>

namespace vellumbry::app {

// The headers a request gets from around it, as its headers tab lists them: the collection's
// enabled default headers, then each enclosing folder's from the outermost in. Nothing merged,
// nothing filled in: a name set twice is listed twice.
std::vector<KeyValue> inheritedHeaders(const APICollection& collection, const std::string& requestID);

} // namespace vellumbry::app
