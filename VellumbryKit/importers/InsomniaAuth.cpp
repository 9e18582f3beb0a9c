/*
 * Converts the authentication object of an exported item into an Auth. The type decides the
 * conversion, and the credentials are read through authField, which converts their templates. One
 * Tally is passed through all the steps, so notes on what changed gather in one place. An
 * unsupported type becomes no auth, with a note.
 */
#include "importers/InsomniaAuth.h"

#include "building/TextRules.h"
#include "importers/InsomniaReading.h"
#include "importers/InsomniaTags.h"

#include <array>
#include <utility>

namespace vellumbry::Insomnia {

using namespace reading;

namespace {

// The size is part of the type, so a new row needs the 7 raised or the code won't compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> authTypeNames { {
    { "oauth2", "OAuth 2.0" },
    { "oauth1", "OAuth 1.0" },
    { "ntlm", "NTLM" },
    { "iam", "AWS IAM" },
    { "hawk", "Hawk" },
    { "asap", "Atlassian ASAP" },
    { "netrc", "Netrc" },
} };

std::string quoted(std::string_view owner)
{
    return "\u201C" + std::string(owner) + "\u201D";
}

// Auth::bearer is given only a token, so any other prefix has to be spelled out as a header:
// prefix "Token" and token "abc" give Authorization with "Token abc". A blank prefix counts as
// bearer.
Auth bearer(const Tree& authentication, Tally& tally)
{
    const std::string prefix(text::trimWhitespace(authField("prefix", authentication, tally)));
    std::string token = authField("token", authentication, tally);
    if (prefix.empty() || text::lowercased(prefix) == "bearer")
        return Auth::bearer(std::move(token));
    return Auth::apikey("Authorization", prefix + " " + token, Auth::Placement::header);
}

Auth apiKey(const Tree& authentication, std::string_view owner, Tally& tally)
{
    const std::optional<std::string> addTo = text(member(authentication, "addTo"));
    std::string key = authField("key", authentication, tally);
    std::string value = authField("value", authentication, tally);
    if (addTo == "queryParams")
        return Auth::apikey(key.empty() ? "api_key" : std::move(key), std::move(value), Auth::Placement::query);
    // A key "sid" with the value "42" becomes the header Cookie with "sid=42".
    if (addTo == "cookie") {
        tally.notes.push_back(quoted(owner) + " sends its API key as a cookie; it\u2019s a Cookie header here.");
        return Auth::apikey("Cookie", key + "=" + value, Auth::Placement::header);
    }
    // Any other addTo, a missing one included, ends up as a header.
    return Auth::apikey(key.empty() ? "X-API-Key" : std::move(key), std::move(value), Auth::Placement::header);
}

} // namespace

std::string authTypeName(std::string_view type)
{
    for (const auto& [name, label] : authTypeNames) {
        if (name == type)
            return std::string(label);
    }
    return std::string(type);
}

std::string authField(std::string_view key, const Tree& authentication, Tally& tally)
{
    return convertTemplates(text(member(authentication, key), ""), tally);
}

std::optional<Auth> auth(const Tree* authentication, std::string_view owner, Tally& tally)
{
    // None says that there is no authentication object or no type in it, which callers can tell
    // apart from Auth::none(), an explicit lack of auth.
    if (!isObject(authentication))
        return std::nullopt;
    const std::string type = text(member(authentication, "type"), "");
    if (type.empty())
        return std::nullopt;
    // Tested before any credentials are read, so a disabled entry converts no templates and adds
    // no note.
    if (readsTrue(member(authentication, "disabled")))
        return Auth::none();
    if (type == "none")
        return Auth::none();
    if (type == "basic" || type == "digest") {
        Auth result
            = Auth::basic(authField("username", *authentication, tally), authField("password", *authentication, tally));
        // Digest needs the same two fields as basic, so both are built as basic and the mode is
        // then set by type.
        result.mode = type == "basic" ? Auth::Mode::basic : Auth::Mode::digest;
        return result;
    }
    if (type == "bearer")
        return bearer(*authentication, tally);
    if (type == "apikey")
        return apiKey(*authentication, owner, tally);
    tally.notes.push_back(quoted(owner) + " uses " + authTypeName(type)
        + " auth, which Vellumbry doesn\u2019t import yet. It\u2019s set to No Auth.");
    return Auth::none();
}

} // namespace vellumbry::Insomnia
