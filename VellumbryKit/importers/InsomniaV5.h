#pragma once

#include "importers/InsomniaTally.h"
#include "model/APICollection.h"
#include "model/APIEnvironment.h"
#include "model/Tree.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The reader of Insomnia's current export: one YAML file per collection whose "type" is a type
// tag such as "collection.insomnia.rest/5.0".
namespace vellumbry::Insomnia {

// The host-like word of Insomnia's type tags, between the kind word and the "/".
inline constexpr std::string_view typeTagDomain = "insomnia.rest";

// A v5 document as a collection. Throws ImportError::unknownType for mock files, for design
// documents and environment files without anything to import, and for kinds it doesn't know.
APICollection importV5(const Tree& document, std::string_view type);

// An item list in sort-key order, each converted; gRPC requests are counted and left out.
std::vector<CollectionItem> itemsV5(const Tree& list, Tally& tally);
// One item: a folder when its "children" is a list, else a gRPC request (nothing) or a request.
std::optional<CollectionItem> itemV5(const Tree& item, Tally& tally);

// The list ordered by the number of each element's meta.sortKey (0 without one); equal keys
// keep document order.
std::vector<const Tree*> sortedBySortKey(std::span<const Tree> list);
bool sortKeyOrder(const Tree& a, const Tree& b);

// An environment object (a v5 sub-environment or a v4 environment resource) with its variables.
APIEnvironment environment(const Tree& node, Tally& tally);

// The number of cookies of a cookie-jar object.
std::int64_t jarCookieCount(const Tree* jar);

} // namespace vellumbry::Insomnia
