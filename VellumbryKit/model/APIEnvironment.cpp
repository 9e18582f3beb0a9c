/*
 * Constructs, compares and hashes an environment.
 */
#include "model/APIEnvironment.h"

#include "model/FieldCoding.h"
#include "model/FileNames.h"

namespace vellumbry {

using namespace fieldcoding;

// Members are initialised in declaration order, id first, so safeStem() reads the `name` parameter
// before it is moved from. Declaring the name ahead of the id in the struct would break this.
APIEnvironment::APIEnvironment(
    std::string id, std::string name, std::optional<std::string> color, std::vector<Variable> variables)
    : id(id.empty() ? FileNames::safeStem(name) + ".yml" : std::move(id))
    , name(std::move(name))
    , color(std::move(color))
    , variables(std::move(variables))
{
}

bool operator==(const APIEnvironment& a, const APIEnvironment& b)
{
    return sameText(a.id, b.id) && sameText(a.name, b.name) && sameOptionalText(a.color, b.color)
        && a.variables == b.variables && a.source == b.source;
}

std::size_t APIEnvironment::hash() const
{
    return Hasher().text(id).text(name).optionalText(color).list(variables).tree(source).result();
}

}  // namespace vellumbry
