#include "importers/OpenAPIAuth.h"

#include "building/TextRules.h"
#include "importers/OpenAPIExamples.h"
#include "importers/TreeReading.h"

namespace vellumbry::OpenAPI {

using reading::member;
using reading::text;

namespace {

Auth apiKey(const Tree& scheme)
{
    const std::string name = text(scheme["name"], "X-API-Key");
    const std::optional<std::string> location = text(scheme["in"]);
    if (location == "query")
        return Auth::apikey(name, "{{apiKey}}", Auth::Placement::query);
    if (location == "cookie")
        return Auth::apikey("Cookie", name + "={{apiKey}}", Auth::Placement::header);
    return Auth::apikey(name, "{{apiKey}}", Auth::Placement::header);
}

std::optional<Auth> schemeAuth(const Tree& scheme)
{
    const std::string type = text::lowercased(text(scheme["type"], ""));
    const std::string word = text::lowercased(text(scheme["scheme"], ""));
    if (type == "http" && word == "bearer")
        return Auth::bearer("{{token}}");
    if ((type == "http" && word == "basic") || type == "basic")
        return Auth::basic("{{username}}", "{{password}}");
    if (type == "http" && word == "digest") {
        Auth digest = Auth::basic("{{username}}", "{{password}}");
        digest.mode = Auth::Mode::digest;
        return digest;
    }
    if (type == "apikey")
        return apiKey(scheme);
    if (type == "oauth2" || type == "openidconnect")
        return Auth::bearer("{{accessToken}}");
    return std::nullopt;
}

} // namespace

std::optional<Auth> auth(const Tree* security, const Tree* schemes, const Tree& root, std::vector<std::string>& notes)
{
    if (!reading::isArray(security))
        return std::nullopt;
    const std::span<const Tree> requirements = reading::elements(security);
    const std::span<const Tree::Pair> required
        = reading::members(requirements.empty() ? nullptr : &requirements.front());
    if (required.empty())
        return Auth::none();
    const std::string& name = required.front().key;
    const Tree* scheme = resolveRef(member(schemes, name), root);
    if (!scheme)
        return Auth::none();
    if (std::optional<Auth> converted = schemeAuth(*scheme))
        return converted;
    notes.push_back("The “" + name + "” security scheme isn’t supported; requests using it have no auth.");
    return Auth::none();
}

} // namespace vellumbry::OpenAPI
