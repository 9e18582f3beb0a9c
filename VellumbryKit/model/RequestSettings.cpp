/*
 * Converts four request options to a JSON object and back, and compares and hashes them. toJSON
 * and fromJSON use the same key names, so a key renamed on one side must be renamed on the other.
 */
#include "model/RequestSettings.h"

#include "model/FieldCoding.h"

namespace vellumbry {

using namespace fieldcoding;

Tree RequestSettings::toJSON() const
{
    return Tree::object({
        { "encodeURL", flag(encodeURL) },
        { "timeout", number(timeout, "timeout") },
        { "followRedirects", flag(followRedirects) },
        { "maxRedirects", integer(maxRedirects) },
    });
}

RequestSettings RequestSettings::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    RequestSettings settings;
    // All four defaults from the struct are overwritten here, so none of them survives decoding.
    settings.encodeURL = fields.flag("encodeURL");
    settings.timeout = fields.number("timeout");
    settings.followRedirects = fields.flag("followRedirects");
    settings.maxRedirects = fields.integer("maxRedirects");
    return settings;
}

bool operator==(const RequestSettings& a, const RequestSettings& b)
{
    return a.encodeURL == b.encodeURL && a.timeout == b.timeout && a.followRedirects == b.followRedirects
        && a.maxRedirects == b.maxRedirects;
}

std::size_t RequestSettings::hash() const
{
    // A field hashed here but not compared in operator== would let equal settings get different
    // hashes.
    return Hasher().flag(encodeURL).number(timeout).flag(followRedirects).integer(maxRedirects).result();
}

}  // namespace vellumbry
