/*
 * Checks the authentication settings of a request: their modes and texts, the factory functions,
 * equality, and the trip through JSON. The factories start from defaults and fill in only what
 * their mode needs, while equality and JSON cover the fields the mode leaves unused. The free-form
 * raw tree goes with the "other" mode in these tests and is the one optional JSON member.
 */
#include "model/Auth.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(Auth, ModesWithRawTextsAndLabels)
{
    struct Case {
        Auth::Mode mode;
        std::string_view raw;
        std::string_view label;
    };
    const Case cases[] = {
        { Auth::Mode::inherit, "inherit", "Inherit" },
        { Auth::Mode::none, "none", "No Auth" },
        { Auth::Mode::bearer, "bearer", "Bearer Token" },
        { Auth::Mode::basic, "basic", "Basic Auth" },
        { Auth::Mode::apikey, "apikey", "API Key" },
        { Auth::Mode::digest, "digest", "Digest Auth" },
        { Auth::Mode::other, "other", "Other" },
    };
    // Stops the test on a size mismatch, because the loop indexes both lists with the same number.
    // A new mode therefore needs a new row here, in declaration order.
    ASSERT_EQ(allCases<Auth::Mode>().size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(allCases<Auth::Mode>()[index], cases[index].mode);
        EXPECT_EQ(rawValue(cases[index].mode), cases[index].raw);
        EXPECT_EQ(label(cases[index].mode), cases[index].label);
        EXPECT_EQ(fromRawValue<Auth::Mode>(cases[index].raw), cases[index].mode);
    }
    // Lookup is exact: only "apikey" finds the mode, so neither the mixed-case nor the upper-case
    // spelling does.
    EXPECT_EQ(fromRawValue<Auth::Mode>("apiKey"), std::nullopt);
    EXPECT_EQ(fromRawValue<Auth::Mode>("APIKEY"), std::nullopt);
    EXPECT_EQ(fromRawValue<Auth::Placement>("query"), Auth::Placement::query);
    EXPECT_EQ(allCases<Auth::Placement>().size(), 2u);
}

TEST(Auth, ConstructorsFillOnlyTheirFields)
{
    const Auth inherit = Auth::inherit();
    EXPECT_EQ(inherit.mode, Auth::Mode::inherit);
    EXPECT_EQ(inherit.placement, Auth::Placement::header);
    EXPECT_EQ(inherit.raw, std::nullopt);
    // A default-constructed value inherits; it does not mean "no auth", which has to be asked for
    // with none().
    EXPECT_EQ(Auth(), inherit);
    EXPECT_EQ(Auth::none().mode, Auth::Mode::none);

    // Built by hand from none() so that comparing whole values shows bearer() changes the mode and
    // the token and nothing else.
    Auth expected = Auth::none();
    expected.mode = Auth::Mode::bearer;
    expected.token = "t";
    EXPECT_EQ(Auth::bearer("t"), expected);

    const Auth basic = Auth::basic("ann", "pw");
    EXPECT_EQ(basic.username, "ann");
    EXPECT_EQ(basic.password, "pw");
    EXPECT_EQ(basic.token, "");

    const Auth key = Auth::apikey("X-Key", "v", Auth::Placement::query);
    EXPECT_EQ(key.mode, Auth::Mode::apikey);
    EXPECT_EQ(key.key, "X-Key");
    EXPECT_EQ(key.value, "v");
    EXPECT_EQ(key.placement, Auth::Placement::query);
}

TEST(Auth, FieldsTheModeDoesNotUseStillCount)
{
    Auth leftover = Auth::basic("ann", "pw");
    // The basic mode has no use for a token, yet a leftover one must make the values unequal, or
    // an edit to it would go unnoticed by code that compares.
    leftover.token = "old";
    EXPECT_NE(leftover, Auth::basic("ann", "pw"));
}

TEST(Auth, RawTypeReadsTheFirstScalarTypeMember)
{
    struct Case {
        std::optional<Tree> raw;
        std::optional<std::string> expected;
    };
    // Numbers and booleans come back as text, so the number 2 gives "2" and true gives "true". An
    // object or a null as the type gives nothing, as does a raw tree that is a bare string. The
    // member name is matched by case, and of two "type" members the first wins.
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { Tree::string("oauth2"), std::nullopt },
        { Tree::object({ { "type", Tree::string("oauth2") } }), "oauth2" },
        { Tree::object({ { "type", Tree::number("2") } }), "2" },
        { Tree::object({ { "type", Tree::boolean(true) } }), "true" },
        { Tree::object({ { "type", Tree::object({}) } }), std::nullopt },
        { Tree::object({ { "type", Tree::null() } }), std::nullopt },
        { Tree::object({ { "Type", Tree::string("x") } }), std::nullopt },
        { Tree::object({ { "type", Tree::string("first") }, { "type", Tree::string("second") } }), "first" },
    };
    for (const Case& test : cases) {
        Auth auth = Auth::none();
        auth.mode = Auth::Mode::other;
        auth.raw = test.raw;
        EXPECT_EQ(auth.rawType(), test.expected) << (test.raw ? test.raw->jsonString() : "absent");
    }
}

TEST(Auth, JSONRoundTripWithAndWithoutRaw)
{
    Auth other = Auth::none();
    other.mode = Auth::Mode::other;
    other.raw = Tree::object({ { "type", Tree::string("oauth2") }, { "scopes", Tree::array({ Tree::string("a") }) } });
    const Tree json = other.toJSON();
    // The raw tree is written as a string holding its JSON text, not as a nested object.
    ASSERT_NE(json["raw"]->stringValue(), nullptr);
    EXPECT_EQ(Auth::fromJSON(Tree::parseJSON(json.jsonString())), other);

    const Auth key = Auth::apikey("k", "v", Auth::Placement::query);
    Tree plain = key.toJSON();
    // An absent raw tree leaves the member out altogether; it is not written as null.
    EXPECT_EQ(plain["raw"], nullptr);
    EXPECT_EQ(Auth::fromJSON(plain), key);
    // Reading is more lenient than writing: an explicit null counts as absent.
    plain.setValue(Tree::null(), "raw");
    EXPECT_EQ(Auth::fromJSON(plain).raw, std::nullopt);

    // Bearer uses only the token, but the members it leaves empty must be present too. "raw" is
    // not in the list because it may be missing.
    for (const char* key : { "mode", "token", "username", "password", "key", "value", "placement" }) {
        Tree missing = Auth::bearer("t").toJSON();
        // Setting a member to no value removes it, unlike setting it to Tree::null(), which keeps
        // the member.
        missing.setValue(std::nullopt, key);
        EXPECT_THROW(Auth::fromJSON(missing), DecodeError) << key;
    }
    Tree badRaw = Auth::none().toJSON();
    badRaw.setValue(Tree::object({}), "raw");  // a nested object, not the string of its JSON text
    EXPECT_THROW(Auth::fromJSON(badRaw), DecodeError);
}

}  // namespace
}  // namespace vellumbry
