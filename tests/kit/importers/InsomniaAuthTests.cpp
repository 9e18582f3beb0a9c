/*
 * Feeds small YAML authentication nodes to Insomnia::auth and checks both the Auth that comes back
 * and the notes it leaves in the Tally. One table drives the main test: a row is parsed, converted
 * under the request name "Get me" and compared with the expected result. The name matters because
 * it is quoted inside the notes. A second test checks that a template tag kept in a field is
 * counted in the same Tally.
 */
#include "importers/InsomniaAuth.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// An expected value of nullopt means the node named no usable type, which differs from
// Auth::none(), an explicit choice of no authentication.
struct AuthCase {
    std::string yaml;
    std::optional<Auth> expected;
    std::vector<std::string> notes;
};

// Digest carries the same two fields as basic, so the value is built as basic and then only its
// mode is changed.
Auth digest(std::string username, std::string password)
{
    Auth auth = Auth::basic(std::move(username), std::move(password));
    auth.mode = Auth::Mode::digest;
    return auth;
}

TEST(InsomniaAuth, EachTypeBecomesOurAuthOrNoAuthWithANote)
{
    const std::string cookieNote = "\u201CGet me\u201D sends its API key as a cookie; it\u2019s a Cookie header here.";
    const auto notImported = [](const std::string& label) {
        return "\u201CGet me\u201D uses " + label
            + " auth, which Vellumbry doesn\u2019t import yet. It\u2019s set to No Auth.";
    };
    // A bearer prefix is compared without case or outer spaces, so 'Bearer ' and BEARER stay
    // bearer, while Token becomes an Authorization header reading "Token t". The type itself is
    // case-sensitive: Basic is unknown and is quoted as written in the note. Disabled accepts true
    // or the text 'TRUE', but not the number 1, and a disabled entry leaves no note.
    const std::vector<AuthCase> cases {
        { "type: none", Auth::none(), {} },
        { "{type: basic, username: '{{ _.user }}', password: s3cret}", Auth::basic("{{user}}", "s3cret"), {} },
        { "{type: digest, username: u, password: p}", digest("u", "p"), {} },
        { "{type: basic, username: [1], password: 7}", Auth::basic("", "7"), {} },
        { "{type: bearer, token: t}", Auth::bearer("t"), {} },
        { "{type: bearer, token: t, prefix: 'Bearer '}", Auth::bearer("t"), {} },
        { "{type: bearer, token: t, prefix: BEARER}", Auth::bearer("t"), {} },
        { "{type: bearer, token: t, prefix: Token}", Auth::apikey("Authorization", "Token t", Auth::Placement::header),
            {} },
        { "{type: apikey, key: X-Key, value: v}", Auth::apikey("X-Key", "v", Auth::Placement::header), {} },
        { "{type: apikey, key: '', value: v}", Auth::apikey("X-API-Key", "v", Auth::Placement::header), {} },
        { "{type: apikey, key: '', value: v, addTo: header}", Auth::apikey("X-API-Key", "v", Auth::Placement::header),
            {} },
        { "{type: apikey, key: k, value: v, addTo: queryParams}", Auth::apikey("k", "v", Auth::Placement::query), {} },
        { "{type: apikey, value: v, addTo: queryParams}", Auth::apikey("api_key", "v", Auth::Placement::query), {} },
        { "{type: apikey, key: sid, value: '{{ _.sid }}', addTo: cookie}",
            Auth::apikey("Cookie", "sid={{sid}}", Auth::Placement::header), { cookieNote } },
        { "{type: apikey, value: v, addTo: cookie}", Auth::apikey("Cookie", "=v", Auth::Placement::header),
            { cookieNote } },
        { "{type: oauth2, grantType: authorization_code}", Auth::none(), { notImported("OAuth 2.0") } },
        { "{type: oauth2, disabled: true}", Auth::none(), {} },
        { "{type: basic, disabled: 'TRUE', username: u}", Auth::none(), {} },
        { "{type: basic, disabled: 1, username: u}", Auth::basic("u", ""), {} },
        { "{type: Basic, username: u}", Auth::none(), { notImported("Basic") } },
        { "{type: iam}", Auth::none(), { notImported("AWS IAM") } },
        { "{type: asap}", Auth::none(), { notImported("Atlassian ASAP") } },
        { "{type: ntlm}", Auth::none(), { notImported("NTLM") } },
        { "{type: hawk}", Auth::none(), { notImported("Hawk") } },
        { "{type: oauth1}", Auth::none(), { notImported("OAuth 1.0") } },
        { "{type: netrc}", Auth::none(), { notImported("Netrc") } },
        { "{username: u}", std::nullopt, {} },
        { "{type: ''}", std::nullopt, {} },
        { "[type, basic]", std::nullopt, {} },
        { "basic", std::nullopt, {} },
    };
    for (const AuthCase& test : cases) {
        const Tree node = Tree::parseYAML(test.yaml);
        // A fresh Tally for each row keeps notes from earlier rows out of the comparison.
        Insomnia::Tally tally;
        EXPECT_EQ(Insomnia::auth(&node, "Get me", tally), test.expected) << test.yaml;
        EXPECT_EQ(tally.notes, test.notes) << test.yaml;
    }
    Insomnia::Tally tally;
    // A null node, where a request has no authentication entry at all, gives the same nullopt as a
    // missing type.
    EXPECT_EQ(Insomnia::auth(nullptr, "Get me", tally), std::nullopt);
}

TEST(InsomniaAuth, FieldsCountTheTagsTheyKeep)
{
    const Tree node = Tree::parseYAML("{type: bearer, token: \"{% response 'body', 'req_1' %}\"}");
    Insomnia::Tally tally;
    EXPECT_EQ(Insomnia::auth(&node, "x", tally), Auth::bearer("{% response 'body', 'req_1' %}"));
    // The response tag has no counterpart here, so it survives in the token and counts as one.
    EXPECT_EQ(tally.templateTagCount, 1);
}

} // namespace
} // namespace vellumbry
