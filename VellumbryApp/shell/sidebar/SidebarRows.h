#pragma once

#include "Selection.h"

#include "model/APICollection.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellumbry::app {

// What one row of the collection tree shows of a folder, a request or a file that did not read:
// decided here, drawn by the tree. Compared by value, so the tree redraws a row only when what it
// shows changed.
struct ItemRow {
    enum class Kind { folder, request, problem };

    Kind kind = Kind::request;
    // "folder:" or "request:" followed by the item's id, as selections name it; for a problem
    // "problem:" and its line (no selection names it).
    std::string itemID;
    std::string name;
    // The request's badge; empty for a folder.
    std::string badge;
    // What a screen reader says for the row.
    std::string accessibleName;
    // Shown when the row is pointed at: the whole problem; empty for an item.
    std::string toolTip;

    friend bool operator==(const ItemRow&, const ItemRow&) = default;
};

ItemRow itemRow(const CollectionItem& item);
// The row of one of the collection's problems, listed under its items every time it is read: the
// file's path (the line up to its first ": "), and the line itself to read.
ItemRow problemRow(const std::string& problem);

// How a request's kind is spoken: "GraphQL query", "WebSocket", "MCP server", or for HTTP the
// method as stored followed by " request".
std::string spokenKind(const APIRequest& request);

// What the header of a collection's section shows.
struct CollectionHeaderRow {
    std::string name;
    // ".bru" or "bundle" for a collection that is read only until converted; none otherwise.
    std::optional<std::string> readOnlyBadge;
    // The accessible name of the header's actions button.
    std::string actionsLabel;

    friend bool operator==(const CollectionHeaderRow&, const CollectionHeaderRow&) = default;
};

CollectionHeaderRow collectionHeaderRow(const APICollection& collection);

inline constexpr std::string_view readOnlyBadgeToolTip
    = "Read only until it\u2019s converted to OpenCollection YAML files";

} // namespace vellumbry::app
