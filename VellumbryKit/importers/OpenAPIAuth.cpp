/*
 * Turns an operation's security list into one request auth whose credentials are {{…}}
 * placeholders. Control runs from the list's first requirement to its first scheme name, through
 * resolveRef to that scheme's definition, and then to a choice by type. Sentences for the user
 * gather in a list the caller owns; passing the same list for further operations is what lets a
 * repeated note be recognised.
 */
#include "importers/OpenAPIAuth.h"

#include "building/TextRules.h"
#include "importers/OpenAPIExamples.h"
#include "importers/TreeReading.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace vellumbry::OpenAPI {

using reading::member;
using reading::text;

namespace {

// The location is compared as written, and a missing or unknown one ends as a header. A cookie key
// travels as a whole Cookie header: a scheme named sid gives the value sid={{apiKey}}.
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

// Both words are lowercased first, so the literals below must stay in lower case: "openIdConnect"
// is matched as "openidconnect". An empty result makes auth() write its note about an unsupported
// scheme.
std::optional<Auth> schemeAuth(const Tree& scheme)
{
    const std::string type = text::lowercased(text(scheme["type"], ""));
    const std::string word = text::lowercased(text(scheme["scheme"], ""));
    if (type == "http" && word == "bearer")
        return Auth::bearer("{{token}}");
    // Swagger 2.0 writes basic auth as a type of its own, OpenAPI 3 as type http with a scheme.
    if ((type == "http" && word == "basic") || type == "basic")
        return Auth::basic("{{username}}", "{{password}}");
    if (type == "http" && word == "digest") {
        // Digest needs the same two credentials, so a basic auth is built and its mode changed.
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

// Schemes named in one requirement are all needed at once; an auth holds one, so the user learns
// which others to add. Many operations repeat one requirement, and one note says it for all.
void noteSchemesLeftOut(std::span<const Tree::Pair> required, const Tree* schemes, std::vector<std::string>& notes)
{
    std::vector<std::string_view> leftOut;
    // The first scheme is the one auth() applied. subspan(1) needs a list that isn't empty, which
    // auth() has checked before the call.
    for (const Tree::Pair& other : required.subspan(1)) {
        if (member(schemes, other.key))
            leftOut.push_back(other.key);
    }
    if (leftOut.empty())
        return;
    std::string names;
    for (std::size_t index = 0; index < leftOut.size(); ++index) {
        // Three names come out as “a”, “b” and “c”, two as “a” and “b”.
        names += index == 0 ? "" : index + 1 == leftOut.size() ? " and " : ", ";
        names += "“" + std::string(leftOut[index]) + "”";
    }
    const bool one = leftOut.size() == 1;
    std::string note = "Requests using the “" + required.front().key + "” security scheme also need " + names
        + (one ? ", which isn’t applied; add it yourself." : ", which aren’t applied; add them yourself.");
    // Notes are compared as whole sentences, so the same first scheme with different others still
    // gets a note of its own.
    if (std::find(notes.begin(), notes.end(), note) == notes.end())
        notes.push_back(std::move(note));
}

} // namespace

std::optional<Auth> auth(const Tree* security, const Tree* schemes, const Tree& root, std::vector<std::string>& notes)
{
    if (!reading::isArray(security))
        return std::nullopt;
    const std::span<const Tree> requirements = reading::elements(security);
    const std::span<const Tree::Pair> required
        = reading::members(requirements.empty() ? nullptr : &requirements.front());
    // True for an empty list as well as for an empty first requirement, and it makes front() below
    // valid.
    if (required.empty())
        return Auth::none();
    const std::string& name = required.front().key;
    const Tree* scheme = resolveRef(member(schemes, name), root);
    if (!scheme)
        return Auth::none();
    // Further schemes are noted only once the first has been converted; otherwise the note below
    // already says there is no auth.
    if (std::optional<Auth> converted = schemeAuth(*scheme)) {
        noteSchemesLeftOut(required, schemes, notes);
        return converted;
    }
    notes.push_back("The “" + name + "” security scheme isn’t supported; requests using it have no auth.");
    return Auth::none();
}

} // namespace vellumbry::OpenAPI
