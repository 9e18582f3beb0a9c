/*
 * Builds the authentication settings of a request, writes them as a JSON object, reads them back,
 * and compares and hashes them. The factory functions start from a default value and set only what
 * belongs to their mode, so the other texts stay empty. toJSON writes the text fields whatever the
 * mode, which lets unused ones survive a save. Both enums are stored by their rawValue text; label
 * gives a separate text that plays no part in storage, equality or hashing.
 */
#include "model/Auth.h"

#include "model/FieldCoding.h"

namespace vellumbry {

using namespace fieldcoding;

// These texts are what toJSON writes and the hash takes in, so altering one changes the stored
// form. The empty view after the switch is reached only by a number that is no enumerator.
std::string_view rawValue(Auth::Mode mode)
{
    switch (mode) {
    case Auth::Mode::inherit:
        return "inherit";
    case Auth::Mode::none:
        return "none";
    case Auth::Mode::bearer:
        return "bearer";
    case Auth::Mode::basic:
        return "basic";
    case Auth::Mode::apikey:
        return "apikey";
    case Auth::Mode::digest:
        return "digest";
    case Auth::Mode::other:
        return "other";
    }
    return {};
}

std::string_view label(Auth::Mode mode)
{
    switch (mode) {
    case Auth::Mode::inherit:
        return "Inherit";
    case Auth::Mode::none:
        return "No Auth";
    case Auth::Mode::bearer:
        return "Bearer Token";
    case Auth::Mode::basic:
        return "Basic Auth";
    case Auth::Mode::apikey:
        return "API Key";
    case Auth::Mode::digest:
        return "Digest Auth";
    case Auth::Mode::other:
        return "Other";
    }
    return {};
}

std::string_view rawValue(Auth::Placement placement)
{
    switch (placement) {
    case Auth::Placement::header:
        return "header";
    case Auth::Placement::query:
        return "query";
    }
    return {};
}

Auth Auth::inherit()
{
    return Auth {};
}

Auth Auth::none()
{
    Auth auth;
    auth.mode = Mode::none;
    return auth;
}

Auth Auth::bearer(std::string token)
{
    Auth auth;
    auth.mode = Mode::bearer;
    auth.token = std::move(token);
    return auth;
}

Auth Auth::basic(std::string username, std::string password)
{
    Auth auth;
    auth.mode = Mode::basic;
    auth.username = std::move(username);
    auth.password = std::move(password);
    return auth;
}

Auth Auth::apikey(std::string key, std::string value, Placement placement)
{
    Auth auth;
    auth.mode = Mode::apikey;
    auth.key = std::move(key);
    auth.value = std::move(value);
    auth.placement = placement;
    return auth;
}

std::optional<std::string> Auth::rawType() const
{
    if (!raw || raw->kind() != Tree::Kind::object)
        return std::nullopt;
    // Exact key match: the lookup by subscript would also take a canonically equivalent key.
    for (const Tree::Pair& pair : *raw->pairs()) {
        // The first "type" member settles the answer: if it is not a scalar, a later one is not
        // tried.
        if (pair.key == "type")
            return pair.value.scalarText();
    }
    return std::nullopt;
}

Tree Auth::toJSON() const
{
    // The qualified call is needed because the member `raw` hides the function of that name here.
    Tree::Object members {
        { "mode", fieldcoding::raw(mode) },
        { "token", text(token) },
        { "username", text(username) },
        { "password", text(password) },
        { "key", text(key) },
        { "value", text(value) },
        { "placement", fieldcoding::raw(placement) },
    };
    // Left out when absent, which fromJSON accepts; the other seven members are required even for
    // a mode that ignores them.
    if (raw)
        members.push_back({ "raw", embedded(*raw) });
    return Tree::object(std::move(members));
}

Auth Auth::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    Auth auth;
    auth.mode = fields.raw<Mode>("mode");
    auth.token = fields.text("token");
    auth.username = fields.text("username");
    auth.password = fields.text("password");
    auth.key = fields.text("key");
    auth.value = fields.text("value");
    auth.placement = fields.raw<Placement>("placement");
    auth.raw = fields.optionalTree("raw");
    return auth;
}

bool operator==(const Auth& a, const Auth& b)
{
    return a.mode == b.mode && sameText(a.token, b.token) && sameText(a.username, b.username)
        && sameText(a.password, b.password) && sameText(a.key, b.key) && sameText(a.value, b.value)
        && a.placement == b.placement && a.raw == b.raw;
}

std::size_t Auth::hash() const
{
    // Covers the same eight fields as operator==. Keep the two in step when a field is added,
    // since equal values must hash alike.
    return Hasher()
        .raw(mode)
        .text(token)
        .text(username)
        .text(password)
        .text(key)
        .text(value)
        .raw(placement)
        .tree(raw)
        .result();
}

}  // namespace vellumbry
