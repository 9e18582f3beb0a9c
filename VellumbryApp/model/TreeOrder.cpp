#include "TreeOrder.h"

#include "storage/CollectionFiles.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

bool readsBefore(const CollectionItem& a, const CollectionItem& b)
{
    const bool folderA = a.folder() != nullptr;
    if (folderA != (b.folder() != nullptr))
        return folderA;
    return CollectionFiles::itemOrder(a, b);
}

void insertInto(std::vector<CollectionItem>& items, CollectionItem item)
{
    // After every item it does not read before, so that equals keep the order they were added in.
    const auto place = std::upper_bound(items.begin(), items.end(), item, readsBefore);
    items.insert(place, std::move(item));
}

} // namespace

void insertInReadOrder(APICollection& collection, CollectionItem item, const std::string& folderID)
{
    if (folderID.empty()) {
        insertInto(collection.items, std::move(item));
        return;
    }
    const APIFolder* found = collection.folder(folderID);
    if (!found)
        return;
    APIFolder folder = *found;
    insertInto(folder.items, std::move(item));
    collection.update(folder);
}

} // namespace vellumbry::app
