#pragma once

#include "model/APIEnvironment.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vellumbry {

// Where an environment's secret values are kept in the secret store: inside the collection's
// scope, under the environment's name ("<collection scope>/environments/Local"). Not under its
// file's name: a teammate who renames the file (`git mv`) would leave the values behind. Names
// are unique within a collection as the app makes them; of several environments that another
// program gave one name, the one whose file is named after it (else the first) keeps the name's
// scope, and each other one its file's.
namespace EnvironmentSecrets {

std::string scope(
    const std::vector<APIEnvironment>& environments, std::size_t index, const std::string& collectionScope);
// The scope of the environment with this id; its file's scope when none has it.
std::string scope(
    const std::vector<APIEnvironment>& environments, const std::string& id, const std::string& collectionScope);
// Where they were kept before: under the file's name ("<collection scope>/Local.yml").
std::string fileScope(const std::string& id, const std::string& collectionScope);

} // namespace EnvironmentSecrets

} // namespace vellumbry
