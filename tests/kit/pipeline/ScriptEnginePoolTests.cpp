/*
 * Checks that a returned script engine is lent out again, while overlapping leases and leases
 * without a pool get different ones.
 */
#include "pipeline/ScriptEnginePool.h"

#include <gtest/gtest.h>

#include <optional>

namespace vellumbry {
namespace {

TEST(ScriptEnginePoolTests, AMachineGivenBackIsLentAgainAndOverlappingLeasesGetTheirOwn)
{
    const auto pool = ScriptEnginePool::make();
    const ScriptEngine* first = nullptr;
    {
        const ScriptEnginePool::Lease lease(pool);
        first = lease.engine();
        ASSERT_NE(first, nullptr);
    }
    std::optional<ScriptEnginePool::Lease> again(pool);
    EXPECT_EQ(again->engine(), first);
    const ScriptEnginePool::Lease overlapping(pool);
    EXPECT_NE(overlapping.engine(), first);
    // Gives the first engine back, so a lease that drew from the pool could get it next.
    again.reset();

    const ScriptEnginePool::Lease own(nullptr);
    EXPECT_NE(own.engine(), nullptr);
    EXPECT_NE(own.engine(), first);
}

} // namespace
} // namespace vellumbry
