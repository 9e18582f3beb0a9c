/*
 * Flattens the enabled default headers around a request into one list, copying the collection's
 * rows first and then each folder's in the order in which folders(requestID) returns them.
 */
#include "request/InheritedHeaders.h"

namespace vellumbry::app {

std::vector<KeyValue> inheritedHeaders(const APICollection& collection, const std::string& requestID)
{
    std::vector<KeyValue> headers;
    const auto addEnabled = [&headers](const std::vector<KeyValue>& rows) {
        for (const KeyValue& row : rows) {
            if (row.enabled)
                headers.push_back(row);
        }
    };
    addEnabled(collection.defaults.headers);
    for (const APIFolder* folder : collection.folders(requestID))
        addEnabled(folder->defaults.headers);
    return headers;
}

} // namespace vellumbry::app
