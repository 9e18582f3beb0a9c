/*
 * Works out the scope string of an environment within its collection. Environments may share a
 * name, but only one of them holds the scope built from that name; the others get one built from
 * their id. The answer therefore depends on the whole list, not just on the environment asked
 * about.
 */
#include "building/EnvironmentSecrets.h"

#include "base/CaseAndSpace.h"
#include "model/FileNames.h"

#include <optional>

namespace vellumbry::EnvironmentSecrets {

namespace {

// Named as the app names an environment's file, or as it did before a name's leading "-" went.
bool namedAfter(const APIEnvironment& environment)
{
    // Compared in lower case, so a file name that differs only in case still counts.
    const std::string file = text::lowercased(environment.id);
    return file == text::lowercased(FileNames::safeStem(environment.name) + ".yml")
        || file == text::lowercased(FileNames::safe(environment.name) + ".yml");
}

// The environment that keeps the scope of the name the one at `index` has.
std::size_t holderOfName(const std::vector<APIEnvironment>& environments, std::size_t index)
{
    std::optional<std::size_t> first;
    for (std::size_t other = 0; other < environments.size(); ++other) {
        if (environments[other].name != environments[index].name)
            continue;
        // A file name that fits beats list order: of two environments with one name, the second
        // holds it if only its file is named after it.
        if (namedAfter(environments[other]))
            return other;
        if (!first)
            first = other;
    }
    return first.value_or(index);
}

} // namespace

std::string scope(
    const std::vector<APIEnvironment>& environments, std::size_t index, const std::string& collectionScope)
{
    if (holderOfName(environments, index) != index)
        return fileScope(environments[index].id, collectionScope);
    return collectionScope + "/environments/" + environments[index].name;
}

std::string scope(
    const std::vector<APIEnvironment>& environments, const std::string& id, const std::string& collectionScope)
{
    for (std::size_t index = 0; index < environments.size(); ++index) {
        if (environments[index].id == id)
            return scope(environments, index, collectionScope);
    }
    // An id that isn't in the list still gets a scope, the one built from the id.
    return fileScope(id, collectionScope);
}

std::string fileScope(const std::string& id, const std::string& collectionScope)
{
    return collectionScope + "/" + id;
}

} // namespace vellumbry::EnvironmentSecrets
