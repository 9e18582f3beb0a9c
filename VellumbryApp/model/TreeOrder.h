#pragma once

#include "model/APICollection.h"

#include <string>

namespace vellumbry::app {

// Adds the item to the folder (the empty id: the top of the collection) where reading the folder
// from disk would put it: folders before requests, each by seq, then by name. So a new or
// duplicated item does not move when the collection is next reloaded. Nothing happens when the
// folder is not in the collection.
void insertInReadOrder(APICollection& collection, CollectionItem item, const std::string& folderID);

} // namespace vellumbry::app
