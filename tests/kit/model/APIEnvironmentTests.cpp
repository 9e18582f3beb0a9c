/*
 * Checks how an environment gets its id from its name when none is given, and which fields take
 * part in equality and hashing.
 */
#include "model/APIEnvironment.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(APIEnvironment, AnEmptyIdBecomesTheSafeFileNameOfTheName)
{
    // "Prod: EU" has its colon replaced by a hyphen and ".yml" added; an id that is given is kept
    // as it is.
    EXPECT_EQ(APIEnvironment("", "Prod: EU").id, "Prod- EU.yml");
    EXPECT_EQ(APIEnvironment("x.yml", "Prod: EU").id, "x.yml");
    EXPECT_EQ(APIEnvironment("", "").id, "Untitled.yml");

    const APIEnvironment staging("Staging.yml", "Staging", "#ff0000", { Variable("base", "https://staging") });
    EXPECT_EQ(staging.color, "#ff0000");
    EXPECT_EQ(staging.variables.size(), 1u);
    EXPECT_EQ(staging.source, std::nullopt);
}

TEST(APIEnvironment, EqualityCoversEveryFieldButRowIdentifiers)
{
    const APIEnvironment environment("Dev.yml", "Dev", std::nullopt, { Variable("a", "1") });
    APIEnvironment other = environment;
    other.variables[0].id = UUID::random();
    EXPECT_EQ(environment, other);
    EXPECT_EQ(environment.hash(), other.hash());

    // An empty color is a value of its own and differs from an unset one.
    other.color = "";
    EXPECT_NE(environment, other);
    other = environment;
    other.source = Tree::object({});
    EXPECT_NE(environment, other);
}

}  // namespace
}  // namespace vellumbry
