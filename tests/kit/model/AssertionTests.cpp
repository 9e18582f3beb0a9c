/*
 * Pins down when two assertions count as the same and how strictly one is read from JSON. Equal
 * assertions must share a hash, but unequal ones may share it too, so the identifier stays out of
 * both.
 */
#include "model/Assertion.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(Assertion, EqualityLeavesOutTheIdentifierAndHashesExpressionAndOperator)
{
    const Assertion status("res.status", "eq", "200");
    Assertion other = status;
    other.id = UUID::random();
    EXPECT_EQ(status, other);
    other.value = "201";
    EXPECT_NE(status, other);
    // The values still differ here, "201" against "200", yet the hashes must match.
    EXPECT_EQ(status.hash(), other.hash());
    other.enabled = false;
    // Puts the value back so that the enabled flag is the only difference left.
    other.value = "200";
    EXPECT_NE(status, other);
}

TEST(Assertion, JSONRoundTripAndMissingMembersFail)
{
    const Assertion check("res.body.ok", "eq", "true", false);
    const Assertion back = Assertion::fromJSON(Tree::parseJSON(check.toJSON().jsonString()));
    EXPECT_EQ(back, check);
    EXPECT_EQ(back.id, check.id);
    for (const char* key : { "id", "expression", "op", "value", "enabled" }) {
        Tree json = check.toJSON();
        json.setValue(std::nullopt, key);
        EXPECT_THROW(Assertion::fromJSON(json), DecodeError) << key;
    }
}

}  // namespace
}  // namespace vellumbry
