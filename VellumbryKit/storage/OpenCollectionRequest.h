#pragma once

#include "model/APIRequest.h"
#include "storage/OpenCollectionBlocks.h"

#include <optional>
#include <string>

namespace vellumbry::OpenCollection {

// One request item file. Nothing when the file is not a request of a kind this program handles.
std::optional<APIRequest> readRequest(const Tree& tree, const std::string& id);

// The tree to write: the source itself when the request did not change, else the new blocks
// merged into the source so unknown keys and the user's key order survive.
Tree writeRequest(const APIRequest& request);

// The GraphQL variables of a body: its text, or the JSON text of variables given as YAML structure.
std::string graphQLVariablesText(const Tree* variables);

}  // namespace vellumbry::OpenCollection
