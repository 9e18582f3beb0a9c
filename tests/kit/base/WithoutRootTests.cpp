// The helper the permission tests run their checks through: its answer must come, and be no
// when the check could not be run.
#include "support/WithoutRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vellumbry {
namespace {

TEST(WithoutRoot, AChildThatEndedWellIsYesAndNoChildOfOursIsNo)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    EXPECT_TRUE(testing::endedWell(child));
    // Waited for already, so none of ours any more: the wait fails with ECHILD, and is not retried.
    EXPECT_FALSE(testing::endedWell(child));
    EXPECT_FALSE(testing::endedWell(::getpid()));
}

}  // namespace
}  // namespace vellumbry
