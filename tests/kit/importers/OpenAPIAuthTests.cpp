/*
 * Checks how OpenAPI::auth turns a security value into the auth a request will carry. A case
 * parses such a value, has its scheme names looked up in schemesRoot and compares the optional
 * Auth that comes back. Notes for the user are appended to a vector the caller owns, so a test
 * chooses whether calls start fresh or build on earlier ones. The tests cover schemes that convert
 * quietly, schemes required together and schemes that can’t be sent.
 */
#include "importers/OpenAPIAuth.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vellumbry {
namespace {

Tree json(std::string_view text)
{
    return Tree::parseJSON(text);
}

// Type and scheme names match in any letter case: “HTTP” with “Digest” still gives digest auth.
// The place of an API key doesn’t: “Query” in oddKey isn’t taken as query, so the key goes to a
// header. “shared” is itself a reference, which is why the whole root is passed along with the
// schemes.
const Tree schemesRoot = Tree::parseJSON(R"({"components": {"securitySchemes": {
    "bearer": {"type": "http", "scheme": "Bearer", "bearerFormat": "JWT"},
    "basic": {"type": "http", "scheme": "basic"},
    "swaggerBasic": {"type": "basic"},
    "digest": {"type": "HTTP", "scheme": "Digest"},
    "noScheme": {"type": "http"},
    "hoba": {"type": "http", "scheme": "hoba"},
    "headerKey": {"type": "apiKey", "in": "header", "name": "X-Token"},
    "queryKey": {"type": "apiKey", "in": "query", "name": "api_key"},
    "cookieKey": {"type": "apiKey", "in": "cookie", "name": "session"},
    "oddKey": {"type": "APIKEY", "in": "Query"},
    "emptyName": {"type": "apiKey", "name": ""},
    "oauth": {"type": "oauth2", "flows": {"implicit": {"authorizationUrl": "https://x.test", "scopes": {}}}},
    "oidc": {"type": "openIdConnect", "openIdConnectUrl": "https://x.test/.well-known"},
    "mtls": {"type": "mutualTLS"},
    "noType": {"description": "nothing"},
    "shared": {"$ref": "#/components/securitySchemes/bearer"}
}}})");

std::optional<Auth> convert(std::string_view security, std::vector<std::string>& notes)
{
    const Tree value = json(security);
    return OpenAPI::auth(&value, schemesRoot["components"]->operator[]("securitySchemes"), schemesRoot, notes);
}

TEST(OpenAPIAuth, SchemesBecomeAuthWithVariableReferences)
{
    // Digest uses the same two variables as basic and differs only in its mode.
    Auth digest = Auth::basic("{{username}}", "{{password}}");
    digest.mode = Auth::Mode::digest;
    struct Case {
        std::string_view security;
        std::optional<Auth> auth;
    };
    // Entries of the list are alternatives and the first one decides: basic wins over the bearer
    // after it, and an empty first entry means no auth even though headerKey follows. A cookie key
    // becomes a Cookie header holding “session={{apiKey}}”. A missing key name falls back to
    // X-API-Key, but an empty one is kept. Values that aren’t a list give nullopt, which is
    // distinct from Auth::none(): an empty list or an unknown scheme name gives the latter.
    const Case cases[] = {
        { R"([{"bearer": []}])", Auth::bearer("{{token}}") },
        { R"([{"basic": []}, {"bearer": []}])", Auth::basic("{{username}}", "{{password}}") },
        { R"([{"swaggerBasic": []}])", Auth::basic("{{username}}", "{{password}}") },
        { R"([{"digest": []}])", digest },
        { R"([{"queryKey": []}])", Auth::apikey("api_key", "{{apiKey}}", Auth::Placement::query) },
        { R"([{"cookieKey": []}])", Auth::apikey("Cookie", "session={{apiKey}}", Auth::Placement::header) },
        { R"([{"oddKey": []}])", Auth::apikey("X-API-Key", "{{apiKey}}", Auth::Placement::header) },
        { R"([{"emptyName": []}])", Auth::apikey("", "{{apiKey}}", Auth::Placement::header) },
        { R"([{"oauth": ["read"]}])", Auth::bearer("{{accessToken}}") },
        { R"([{"oidc": []}])", Auth::bearer("{{accessToken}}") },
        { R"([{"shared": []}])", Auth::bearer("{{token}}") },
        { "[]", Auth::none() },
        { R"([{}, {"headerKey": []}])", Auth::none() },
        { R"(["text"])", Auth::none() },
        { R"([{"unknown": []}])", Auth::none() },
        { R"({"bearer": []})", std::nullopt },
        { "null", std::nullopt },
    };
    for (const Case& test : cases) {
        std::vector<std::string> notes;
        EXPECT_EQ(convert(test.security, notes), test.auth) << test.security;
        EXPECT_TRUE(notes.empty()) << test.security;
    }
    std::vector<std::string> notes;
    // No security value at all counts the same as a JSON null. With a value but no scheme
    // definitions, “bearer” can’t be found and ends like an unknown name: no auth and no note.
    EXPECT_EQ(OpenAPI::auth(nullptr, nullptr, schemesRoot, notes), std::nullopt);
    const Tree security = json(R"([{"bearer": []}])");
    EXPECT_EQ(OpenAPI::auth(&security, nullptr, schemesRoot, notes), Auth::none());
    EXPECT_TRUE(notes.empty());
}

// All schemes of one requirement are needed at once, and an auth holds one: the first is applied
// and the others are named, once however many operations repeat the requirement.
TEST(OpenAPIAuth, SchemesRequiredTogetherNameTheOnesLeftOut)
{
    const std::string leftOutQuery
        = "Requests using the “headerKey” security scheme also need “queryKey”, which isn’t applied; add it yourself.";
    struct Case {
        std::string_view security;
        std::vector<std::string> notes;
    };
    // The applied scheme is the first in document order, not alphabetically, or bearer would win
    // the third case. An undefined name such as “unknown” is dropped from the note, while “mtls”
    // is named although it can’t be sent. Wording follows the count left out: one takes “isn’t”
    // and “it”, more take “aren’t” and “them”. Separate list entries are alternatives, so the last
    // case needs no note.
    const Case cases[] = {
        { R"([{"headerKey": [], "queryKey": []}])", { leftOutQuery } },
        { R"([{"headerKey": [], "queryKey": ["read"], "unknown": []}])", { leftOutQuery } },
        { R"([{"headerKey": [], "bearer": [], "cookieKey": []}])",
            { "Requests using the “headerKey” security scheme also need “bearer” and “cookieKey”, which aren’t "
              "applied; add them yourself." } },
        { R"([{"headerKey": [], "bearer": [], "mtls": [], "queryKey": []}])",
            { "Requests using the “headerKey” security scheme also need “bearer”, “mtls” and “queryKey”, which "
              "aren’t applied; add them yourself." } },
        { R"([{"headerKey": [], "unknown": []}])", {} },
        { R"([{"headerKey": []}, {"queryKey": []}])", {} },
    };
    for (const Case& test : cases) {
        std::vector<std::string> notes;
        EXPECT_EQ(convert(test.security, notes), Auth::apikey("X-Token", "{{apiKey}}", Auth::Placement::header))
            << test.security;
        EXPECT_EQ(notes, test.notes) << test.security;
    }

    std::vector<std::string> notes;
    // Three calls share one vector and must leave a single note in it.
    for (int operation = 0; operation < 3; ++operation)
        convert(R"([{"headerKey": [], "queryKey": []}])", notes);
    EXPECT_EQ(notes, std::vector<std::string> { leftOutQuery });
}

// Unlike the notes on schemes left out, these repeat: “mtls” comes first and last, so five calls
// leave five notes in call order. An http scheme with no scheme name, an unrecognised one and a
// definition with no type all end the same way.
TEST(OpenAPIAuth, SchemesWeCannotSendLeaveANoteEachTime)
{
    std::vector<std::string> notes;
    for (const std::string_view security : { R"([{"mtls": []}])", R"([{"noScheme": []}])", R"([{"hoba": []}])",
             R"([{"noType": []}])", R"([{"mtls": []}])" }) {
        EXPECT_EQ(convert(security, notes), Auth::none()) << security;
    }
    EXPECT_EQ(notes,
        (std::vector<std::string> {
            "The “mtls” security scheme isn’t supported; requests using it have no auth.",
            "The “noScheme” security scheme isn’t supported; requests using it have no auth.",
            "The “hoba” security scheme isn’t supported; requests using it have no auth.",
            "The “noType” security scheme isn’t supported; requests using it have no auth.",
            "The “mtls” security scheme isn’t supported; requests using it have no auth.",
        }));
}

} // namespace
} // namespace vellumbry
