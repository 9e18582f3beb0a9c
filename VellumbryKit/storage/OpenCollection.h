#pragma once

#include "model/APICollection.h"
#include "model/APIEnvironment.h"
#include "model/RequestDefaults.h"
#include "storage/OpenCollectionBlocks.h"
#include "storage/OpenCollectionRequest.h"
#include "storage/OpenCollectionRequestBlocks.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Root, folder and environment files, and the items of a single-file collection.
namespace vellumbry::OpenCollection {

// The OpenCollection version written into new root files.
inline constexpr std::string_view formatVersion = "1.0.0";

APICollection readCollection(const Tree& tree);
APIFolder readFolder(const Tree& tree, const std::string& id);
// An empty file name (an environment listed in the root file) gives the id safe name + ".yml".
APIEnvironment readEnvironment(const Tree& tree, const std::string& fileName);
RequestDefaults readDefaults(const Tree* tree);

// The names taken at one level of a single-file collection, compared ignoring case.
using TakenNames = std::set<std::string>;
std::vector<CollectionItem> readItems(const Tree* tree, const std::string& directory);
std::optional<CollectionItem> readItem(const Tree& tree, TakenNames& taken, const std::string& directory);

Tree writeCollection(const APICollection& collection);
Tree writeFolder(const APIFolder& folder);
Tree writeEnvironment(const APIEnvironment& environment);
std::optional<Tree> writeDefaults(const RequestDefaults& defaults, const Tree* source);

// Whether a folder read from this source would still read as this folder (its items aside).
bool folderUnchanged(const APIFolder& folder);

}  // namespace vellumbry::OpenCollection
