#pragma once

#include "importers/InsomniaTally.h"
#include "model/APICollection.h"
#include "model/APIEnvironment.h"
#include "model/RequestRows.h"
#include "model/Tree.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The reader of Insomnia's older export (format 4, JSON or YAML): a flat list of resources
// linked to their parents by id, rebuilt here into a tree.
namespace vellumbry::Insomnia {

// The resources listed under each parent id, in metaSortKey order (equal keys in document
// order). Resources without a usable parent id are listed under the empty id.
using ChildrenMap = std::unordered_map<std::string, std::vector<const Tree*>>;

// The ids whose children the import has already entered (workspaces, groups, WebSocket requests,
// test suites). A parent-id loop, or an id that occurs twice, would otherwise walk the same
// resources without end, or hand them to every copy.
using WalkedIDs = std::set<std::string>;

// A v4 document as a collection: one workspace is the collection itself; none or several give
// "Insomnia Export" with one folder per workspace. Never throws.
APICollection importV4(const Tree& document);

ChildrenMap childrenMap(const Tree* resources);

// A parent's resources ordered by the number of their metaSortKey (0 without one); equal keys
// keep document order. None for an id nothing is listed under.
const std::vector<const Tree*>& children(std::string_view parent, const ChildrenMap& map);

// How deep folders nest here. A parent-id chain can be as long as the file; below this depth a
// group's requests are gathered into it, so that no chain runs the walk (or the collection's
// own recursive operations) out of stack.
inline constexpr int maximumFolderDepth = 100;

// The converted children of a parent id, `depth` folders below the top; `walked` must already
// hold the ids being walked.
std::vector<CollectionItem> itemsV4(
    std::string_view parent, const ChildrenMap& map, Tally& tally, WalkedIDs& walked, int depth = 0);
std::optional<CollectionItem> itemV4(
    const Tree& resource, Tally& tally, const ChildrenMap& map, WalkedIDs& walked, int depth = 0);

// A workspace's base variables and the environments under its base environment.
std::pair<std::vector<Variable>, std::vector<APIEnvironment>> environmentsV4(
    std::string_view parent, const ChildrenMap& map, Tally& tally);

// Counts a workspace's cookie jars, design documents and mock servers.
void extrasV4(std::string_view parent, const ChildrenMap& map, Tally& tally);

} // namespace vellumbry::Insomnia
