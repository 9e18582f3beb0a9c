/*
 * Implements lookups, edits, equality and hashing for a tree of folders and requests nested to any
 * depth. The public APICollection methods pass the top-level items to recursive helpers that test
 * an item before its children, so the first match in display order wins. Updates and inserts stop
 * at that match, while removal goes on through the rest of the tree. Lookups take bare ids,
 * whereas remove() needs an item id with its prefix.
 */
#include "model/APICollection.h"

#include "model/FieldCoding.h"

#include <algorithm>

namespace vellumbry {

using namespace fieldcoding;

namespace {

// Both the building of item ids and the matching in hasItemID() rely on these prefixes, so the two
// sides stay in step.
constexpr std::string_view folderPrefix = "folder:";
constexpr std::string_view requestPrefix = "request:";

// Appends to `out`, so the recursion fills one list in display order. An item that is no request
// is taken to be a folder, which is why folder() is used unchecked.
void collectRequests(const std::vector<CollectionItem>& items, std::vector<const APIRequest*>& out)
{
    for (const CollectionItem& item : items) {
        if (const APIRequest* request = item.request())
            out.push_back(request);
        else
            collectRequests(item.folder()->items, out);
    }
}

// Pushes a folder before its sub-folders, so a parent precedes its descendants in the result.
void collectFolders(const std::vector<CollectionItem>& items, std::vector<const APIFolder*>& out)
{
    for (const CollectionItem& item : items) {
        if (const APIFolder* folder = item.folder()) {
            out.push_back(folder);
            collectFolders(folder->items, out);
        }
    }
}

const APIRequest* findRequest(const std::vector<CollectionItem>& items, std::string_view id)
{
    for (const CollectionItem& item : items) {
        if (const APIRequest* request = item.request()) {
            if (textEquals(request->id, id))
                return request;
            // A request has no children, and folder() would be null for it below.
            continue;
        }
        if (const APIRequest* found = findRequest(item.folder()->items, id))
            return found;
    }
    return nullptr;
}

// Searches branch by branch and does not follow the path in the id, so a folder is found even
// where its id does not match its place in the tree.
const APIFolder* findFolder(const std::vector<CollectionItem>& items, std::string_view id)
{
    for (const CollectionItem& item : items) {
        const APIFolder* folder = item.folder();
        if (!folder)
            continue;
        if (textEquals(folder->id, id))
            return folder;
        if (const APIFolder* found = findFolder(folder->items, id))
            return found;
    }
    return nullptr;
}

// The pre-order walks below change the tree in place, which writes every changed folder back
// up the chain at once.

bool replaceRequest(std::vector<CollectionItem>& items, const APIRequest& replacement)
{
    for (CollectionItem& item : items) {
        if (APIRequest* request = item.request()) {
            // The replacement has the id that was searched for, so the request keeps both its
            // place in the list and its id.
            if (!textEquals(request->id, replacement.id))
                continue;
            *request = replacement;
            return true;
        }
        if (replaceRequest(item.folder()->items, replacement))
            return true;
    }
    return false;
}

// The replacement brings its own items, so the whole subtree is swapped. Passing a copy taken
// earlier undoes changes made since then to anything inside the folder.
bool replaceFolder(std::vector<CollectionItem>& items, const APIFolder& replacement)
{
    for (CollectionItem& item : items) {
        APIFolder* folder = item.folder();
        if (!folder)
            continue;
        if (textEquals(folder->id, replacement.id)) {
            *folder = replacement;
            return true;
        }
        if (replaceFolder(folder->items, replacement))
            return true;
    }
    return false;
}

// The counterpart of findFolder() for edits. Both must walk in the same order, or a lookup and an
// insert could pick different folders when an id occurs twice.
APIFolder* findFolderToChange(std::vector<CollectionItem>& items, std::string_view id)
{
    for (CollectionItem& item : items) {
        APIFolder* folder = item.folder();
        if (!folder)
            continue;
        if (textEquals(folder->id, id))
            return folder;
        if (APIFolder* found = findFolderToChange(folder->items, id))
            return found;
    }
    return nullptr;
}

bool hasItemID(const CollectionItem& item, std::string_view itemID)
{
    const std::string_view prefix = item.isFolder() ? folderPrefix : requestPrefix;
    // substr() shortens the count when itemID is shorter than the prefix, so a short id just fails
    // to match. Past this test the id has at least the prefix's length, and the substr() below
    // cannot throw.
    if (itemID.substr(0, prefix.size()) != prefix)
        return false;
    const std::string& id = item.isFolder() ? item.folder()->id : item.request()->id;
    return textEquals(id, itemID.substr(prefix.size()));
}

void removeItems(std::vector<CollectionItem>& items, std::string_view itemID)
{
    // Erasing comes first, so the contents of a removed folder go with it and are not searched.
    // The walk does not stop at a match: duplicates go too, at any depth.
    std::erase_if(items, [itemID](const CollectionItem& item) { return hasItemID(item, itemID); });
    for (CollectionItem& item : items) {
        if (APIFolder* folder = item.folder())
            removeItems(folder->items, itemID);
    }
}

}  // namespace

// APIFolder

APIFolder::APIFolder() = default;
// Children are held by value, so copying a folder copies its whole subtree.
APIFolder::APIFolder(const APIFolder& other) = default;
// Being noexcept, this lets a growing vector of folders move them instead of copying their
// subtrees.
APIFolder::APIFolder(APIFolder&& other) noexcept = default;
APIFolder& APIFolder::operator=(const APIFolder& other) = default;
APIFolder& APIFolder::operator=(APIFolder&& other) noexcept = default;
APIFolder::~APIFolder() = default;

APIFolder::APIFolder(std::string id, std::string name) : id(std::move(id)), name(std::move(name)) { }

APIFolder::APIFolder(std::string id, std::string name, std::vector<CollectionItem> items)
    : id(std::move(id)), name(std::move(name)), items(std::move(items))
{
}

// Comparing the items leads back here for sub-folders, so the whole subtree is compared. A field
// that hash() mixes in must be compared here too, or equal folders could get different hashes.
bool operator==(const APIFolder& a, const APIFolder& b)
{
    return sameText(a.id, b.id) && sameText(a.name, b.name) && a.seq == b.seq && sameTexts(a.tags, b.tags)
        && a.defaults == b.defaults && sameText(a.docs, b.docs) && a.items == b.items && a.source == b.source;
}

std::size_t APIFolder::hash() const
{
    return Hasher()
        .text(id)
        .text(name)
        .optionalNumber(seq)
        .texts(tags)
        .mix(defaults.hash())
        .text(docs)
        .list(items)
        .tree(source)
        .result();
}

// CollectionItem

std::string CollectionItem::id() const
{
    // The local variable hides the member function of the same name, hence the `this->`.
    if (const APIFolder* folder = this->folder())
        return folderItemID(folder->id);
    return requestItemID(request()->id);
}

// Refers to the name inside the payload, so the reference must not outlive the item or a
// replacement of its payload.
const std::string& CollectionItem::name() const
{
    if (const APIFolder* folder = this->folder())
        return folder->name;
    return request()->name;
}

std::string CollectionItem::folderItemID(std::string_view folderID)
{
    return std::string(folderPrefix) + std::string(folderID);
}

std::string CollectionItem::requestItemID(std::string_view requestID)
{
    return std::string(requestPrefix) + std::string(requestID);
}

// The variants compare their alternative first, so a folder never equals a request, even with the
// same id and name.
bool operator==(const CollectionItem& a, const CollectionItem& b)
{
    return a.value_ == b.value_;
}

std::size_t CollectionItem::hash() const
{
    Hasher hasher;
    // Mixes in which alternative is held, 0 for a folder and 1 for a request, ahead of the
    // payload's own hash.
    hasher.mix(value_.index());
    if (const APIFolder* folder = this->folder())
        return hasher.mix(folder->hash()).result();
    return hasher.mix(request()->hash()).result();
}

// APICollection

APICollection::APICollection(std::string name, std::vector<CollectionItem> items,
    std::vector<APIEnvironment> environments)
    : name(std::move(name)), items(std::move(items)), environments(std::move(environments))
{
}

// The pointers lead into the caller's vector; with a temporary as argument they would dangle once
// the full expression ends.
std::vector<const APIRequest*> APICollection::flattenRequests(const std::vector<CollectionItem>& items)
{
    std::vector<const APIRequest*> requests;
    collectRequests(items, requests);
    return requests;
}

std::vector<const APIFolder*> APICollection::flattenFolders(const std::vector<CollectionItem>& items)
{
    std::vector<const APIFolder*> folders;
    collectFolders(items, folders);
    return folders;
}

std::vector<const APIRequest*> APICollection::allRequests() const
{
    return flattenRequests(items);
}

std::vector<const APIFolder*> APICollection::allFolders() const
{
    return flattenFolders(items);
}

const APIRequest* APICollection::request(std::string_view id) const
{
    return findRequest(items, id);
}

const APIFolder* APICollection::folder(std::string_view id) const
{
    return findFolder(items, id);
}

const APIEnvironment* APICollection::environment(std::string_view id) const
{
    // Environments form a flat list, and their ids are compared byte for byte, extension included.
    const auto found = std::find_if(environments.begin(), environments.end(),
        [&](const APIEnvironment& environment) { return environment.id == id; });
    return found == environments.end() ? nullptr : &*found;
}

// Derives the folders from the id's text, not from where the item sits. For "dir/sub/Get user.yml"
// it looks up "dir" and then "dir/sub"; the last piece is the item itself.
std::vector<const APIFolder*> APICollection::folders(std::string_view along) const
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Without a further slash, min() turns npos into the length, so the last piece is taken and
    // start passes the end. Empty pieces are dropped: "dir//x" is read like "dir/x".
    while (start <= along.size()) {
        const std::size_t slash = std::min(along.find('/', start), along.size());
        if (slash > start)
            pieces.push_back(along.substr(start, slash - start));
        start = slash + 1;
    }
    std::vector<const APIFolder*> enclosing;
    if (pieces.size() < 2)
        return enclosing;
    std::string path;
    for (std::size_t index = 0; index + 1 < pieces.size(); ++index) {
        if (index > 0)
            path += '/';
        path += pieces[index];
        // A missing folder is skipped without ending the loop, so deeper ones can still be found.
        if (const APIFolder* found = folder(path))
            enclosing.push_back(found);
    }
    return enclosing;
}

void APICollection::update(const APIRequest& request)
{
    replaceRequest(items, request);
}

void APICollection::update(const APIFolder& folder)
{
    replaceFolder(items, folder);
}

// The item's id is stored as given. Since folders() works from the id, the caller has to supply
// one that fits the target folder.
void APICollection::insert(CollectionItem item, std::string_view intoFolder)
{
    if (intoFolder.empty()) {
        items.push_back(std::move(item));
        return;
    }
    if (APIFolder* folder = findFolderToChange(items, intoFolder))
        folder->items.push_back(std::move(item));
}

// Given "folder:dir" this removes the folder "dir" with its contents; the bare "dir" matches
// nothing.
void APICollection::remove(std::string_view itemID)
{
    removeItems(items, itemID);
}

// The parsed source and the list of problems count as well, so two collections with the same items
// can still differ.
bool operator==(const APICollection& a, const APICollection& b)
{
    return sameText(a.name, b.name) && sameOptionalText(a.version, b.version) && a.defaults == b.defaults
        && sameText(a.docs, b.docs) && a.items == b.items && a.environments == b.environments
        && a.format == b.format && a.source == b.source && sameTexts(a.problems, b.problems);
}

// Walks the whole tree on each call, as no hash is kept.
std::size_t APICollection::hash() const
{
    return Hasher()
        .text(name)
        .optionalText(version)
        .mix(defaults.hash())
        .text(docs)
        .list(items)
        .list(environments)
        .raw(format)
        .tree(source)
        .texts(problems)
        .result();
}

}  // namespace vellumbry
