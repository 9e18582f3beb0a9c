/*
 * Turns the defaults of a collection or folder into JSON and back, and compares and hashes them.
 * The work is passed down to the rows, auth and scripts, each of which handles its own part.
 */
#include "model/RequestDefaults.h"

#include "model/FieldCoding.h"

namespace vellumbry {

using namespace fieldcoding;

bool RequestDefaults::isEmpty() const
{
    // A disabled header or variable still counts as content, since only the lists' lengths are
    // looked at.
    return headers.empty() && auth.mode == Auth::Mode::none && variables.empty() && scripts.isBlank();
}

Tree RequestDefaults::toJSON() const
{
    return Tree::object({
        { "headers", list(headers) },
        { "auth", auth.toJSON() },
        { "variables", list(variables) },
        { "scripts", scripts.toJSON() },
    });
}

RequestDefaults RequestDefaults::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    RequestDefaults defaults;
    defaults.headers = fields.list<KeyValue>("headers");
    defaults.auth = fields.value<Auth>("auth");
    defaults.variables = fields.list<Variable>("variables");
    defaults.scripts = fields.value<Scripts>("scripts");
    return defaults;
}

bool operator==(const RequestDefaults& a, const RequestDefaults& b)
{
    return a.headers == b.headers && a.auth == b.auth && a.variables == b.variables && a.scripts == b.scripts;
}

std::size_t RequestDefaults::hash() const
{
    // Auth and scripts are hashed by themselves first, then mixed in.
    return Hasher().list(headers).mix(auth.hash()).list(variables).mix(scripts.hash()).result();
}

}  // namespace vellumbry
