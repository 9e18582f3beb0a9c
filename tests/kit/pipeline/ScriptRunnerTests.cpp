#include "pipeline/ScriptRunner.h"

#include "ScriptFixtures.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using testing::afterState;
using testing::beforeState;

TEST(ScriptRunner, ScriptChangesEnvironmentAndRuntimeValues)
{
    const ScriptState result = ScriptRunner::run("env.set('a', 1); vars.set('b', {x: 1}); env.unset('token');", beforeState());
    EXPECT_EQ(result.env.at("a"), "1");
    EXPECT_FALSE(result.env.contains("token"));
    EXPECT_EQ(result.vars.at("b"), R"({"x":1})");
    EXPECT_TRUE(result.errors.empty());
}

}  // namespace
}  // namespace vellumbry
