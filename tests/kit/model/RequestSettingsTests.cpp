/*
 * Checks how a RequestSettings value compares, hashes and travels to JSON and back, and which JSON
 * its reader refuses. The refusal tests start from the tree of a default value and change one
 * entry, so a failure comes from that entry alone.
 */
#include "model/RequestSettings.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellumbry {
namespace {

TEST(RequestSettings, DefaultsAndNumericEquality)
{
    const RequestSettings settings;
    EXPECT_TRUE(settings.encodeURL);
    EXPECT_EQ(settings.timeout, 0);
    EXPECT_TRUE(settings.followRedirects);
    EXPECT_EQ(settings.maxRedirects, 5);

    RequestSettings negativeZero;
    // 0.0 and -0.0 compare equal but differ in their bits, so a hash over the raw bits would break
    // the rule that equal values hash alike.
    negativeZero.timeout = -0.0;
    EXPECT_EQ(settings, negativeZero);
    EXPECT_EQ(settings.hash(), negativeZero.hash());
}

TEST(RequestSettings, JSONRoundTrip)
{
    const RequestSettings settings { false, 1500.5, false, 12 };
    const Tree json = settings.toJSON();
    EXPECT_EQ(*json["timeout"], Tree::number("1500.5"));
    EXPECT_EQ(*json["maxRedirects"], Tree::number("12"));
    EXPECT_EQ(RequestSettings::fromJSON(Tree::parseJSON(json.jsonString())), settings);
}

TEST(RequestSettings, MaxRedirectsMustBeAnInteger)
{
    struct Case {
        const char* literal;
        std::optional<std::int64_t> expected;
    };
    // The value counts, not the spelling: 7e1 is 70 and 7.0 is 7. 1e19 exceeds the std::int64_t
    // range. The last case is the maximum of that type, which a double can't hold exactly, so
    // reading it through a double would fail.
    const Case cases[] = {
        { "7", 7 },
        { "-1", -1 },
        { "7.0", 7 },
        { "7e1", 70 },
        { "7.5", std::nullopt },
        { "1e19", std::nullopt },
        { "9223372036854775807", 9223372036854775807 },
    };
    for (const Case& test : cases) {
        Tree json = RequestSettings().toJSON();
        json.setValue(Tree::number(test.literal), "maxRedirects");
        if (test.expected)
            EXPECT_EQ(RequestSettings::fromJSON(json).maxRedirects, *test.expected) << test.literal;
        else
            EXPECT_THROW(RequestSettings::fromJSON(json), DecodeError) << test.literal;
    }
    Tree text = RequestSettings().toJSON();
    // A string node is refused even though its text is a whole number.
    text.setValue(Tree::string("5"), "maxRedirects");
    EXPECT_THROW(RequestSettings::fromJSON(text), DecodeError);
}

TEST(RequestSettings, StoredValuesHaveNoFallbacks)
{
    for (const char* key : { "encodeURL", "timeout", "followRedirects", "maxRedirects" }) {
        Tree json = RequestSettings().toJSON();
        // An empty optional removes the pair, so the key is missing rather than null.
        json.setValue(std::nullopt, key);
        EXPECT_THROW(RequestSettings::fromJSON(json), DecodeError) << key;
    }
}

TEST(RequestSettings, ANonFiniteTimeOutIsNeitherWrittenNorRead)
{
    Tree huge = RequestSettings().toJSON();
    // As a double this literal overflows to negative infinity.
    huge.setValue(Tree::number("-1e400"), "timeout");
    EXPECT_THROW(RequestSettings::fromJSON(huge), DecodeError);

    for (const double timeout : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN() }) {
        RequestSettings settings;
        settings.timeout = timeout;
        EXPECT_THROW(settings.toJSON(), EncodeError);
    }
}

}  // namespace
}  // namespace vellumbry
