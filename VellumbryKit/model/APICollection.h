#pragma once

#include "model/APIEnvironment.h"
#include "model/APIRequest.h"
#include "model/CollectionFormat.h"
#include "model/RequestDefaults.h"
#include "model/Tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vellumbry {

class CollectionItem;

// A folder of a collection.
struct APIFolder {
    // The directory's path relative to the collection folder, components joined by "/"
    // ("dir/sub"), no leading or trailing "/".
    std::string id;
    std::string name;
    std::optional<double> seq;  // position among its siblings as written in its folder file
    std::vector<std::string> tags;
    RequestDefaults defaults;
    std::string docs;
    std::vector<CollectionItem> items;  // sub-folders and requests in display order
    std::optional<Tree> source;         // the folder file's parsed content as read

    // CollectionItem is incomplete here, so the special members are defined where it is complete.
    APIFolder();
    APIFolder(std::string id, std::string name);
    APIFolder(std::string id, std::string name, std::vector<CollectionItem> items);
    APIFolder(const APIFolder& other);
    APIFolder(APIFolder&& other) noexcept;
    APIFolder& operator=(const APIFolder& other);
    APIFolder& operator=(APIFolder&& other) noexcept;
    ~APIFolder();

    friend bool operator==(const APIFolder& a, const APIFolder& b);
    std::size_t hash() const;
};

// A folder or a request in the collection tree.
class CollectionItem {
public:
    CollectionItem(APIFolder folder) : value_(std::move(folder)) { }
    CollectionItem(APIRequest request) : value_(std::move(request)) { }

    bool isFolder() const { return value_.index() == 0; }
    const APIFolder* folder() const { return std::get_if<APIFolder>(&value_); }
    APIFolder* folder() { return std::get_if<APIFolder>(&value_); }
    const APIRequest* request() const { return std::get_if<APIRequest>(&value_); }
    APIRequest* request() { return std::get_if<APIRequest>(&value_); }
    const std::variant<APIFolder, APIRequest>& value() const { return value_; }

    // "folder:" or "request:" followed by the payload's id; the prefixes keep a folder "dir" and a
    // request file named "dir" apart in selections.
    std::string id() const;
    const std::string& name() const;

    static std::string folderItemID(std::string_view folderID);
    static std::string requestItemID(std::string_view requestID);

    friend bool operator==(const CollectionItem& a, const CollectionItem& b);
    std::size_t hash() const;

private:
    std::variant<APIFolder, APIRequest> value_;
};

// One collection as read from its folder. Lookups hand out pointers into the collection: they
// stay valid until the collection is changed or goes away.
struct APICollection {
    std::string name;
    std::optional<std::string> version;
    RequestDefaults defaults;
    std::string docs;
    std::vector<CollectionItem> items;  // top-level folders and requests in display order
    std::vector<APIEnvironment> environments;
    CollectionFormat format = CollectionFormat::openCollection;
    std::optional<Tree> source;         // the root file's parsed content as read
    std::vector<std::string> problems;  // files of the collection that failed to read

    APICollection() = default;
    APICollection(std::string name, std::vector<CollectionItem> items = {},
        std::vector<APIEnvironment> environments = {});

    // Every request or folder of the tree in pre-order: a folder's items at the folder's place.
    std::vector<const APIRequest*> allRequests() const;
    std::vector<const APIFolder*> allFolders() const;
    static std::vector<const APIRequest*> flattenRequests(const std::vector<CollectionItem>& items);
    static std::vector<const APIFolder*> flattenFolders(const std::vector<CollectionItem>& items);

    // The first in pre-order with exactly this id; nullptr when there is none.
    const APIRequest* request(std::string_view id) const;
    const APIFolder* folder(std::string_view id) const;
    // The environment with this id (its file's name); nullptr when there is none.
    const APIEnvironment* environment(std::string_view id) const;
    // The existing folders that enclose the item with this id (a request's or folder's own id,
    // without prefix), outermost first.
    std::vector<const APIFolder*> folders(std::string_view along) const;

    // The edits change nothing when they find no match, and do not report it.
    // Puts the request in the place of the first request with the same id.
    void update(const APIRequest& request);
    // Puts the folder, with its items, in the place of the first folder with the same id.
    void update(const APIFolder& folder);
    // Appends the item at the end of the top level (no or empty folder id) or of the folder's items.
    void insert(CollectionItem item, std::string_view intoFolder = {});
    // Removes every item, at every depth, whose CollectionItem::id() is `itemID`.
    void remove(std::string_view itemID);

    friend bool operator==(const APICollection& a, const APICollection& b);
    std::size_t hash() const;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::APIFolder> {
    std::size_t operator()(const vellumbry::APIFolder& value) const { return value.hash(); }
};
template <> struct std::hash<vellumbry::CollectionItem> {
    std::size_t operator()(const vellumbry::CollectionItem& value) const { return value.hash(); }
};
template <> struct std::hash<vellumbry::APICollection> {
    std::size_t operator()(const vellumbry::APICollection& value) const { return value.hash(); }
};
