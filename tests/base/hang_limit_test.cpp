// The tests' hang limit (common/hang_limit.h): a run that reaches it fails its test, so no test
// passes by waiting its limit out; a run that ends before it does not.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "common/hang_limit.h"

namespace {

TEST(HangLimit, ARunThatReachesItsLimitFailsItsTestOnce) {
  EXPECT_NONFATAL_FAILURE(
      {
        HangLimit limit(0);
        EXPECT_TRUE(limit.reached());
        EXPECT_TRUE(limit.reached());  // stays reached, without failing again
      },
      "reached its hang limit of 0 s");
}

TEST(HangLimit, ARunThatEndsBeforeItsLimitDoesNotFail) {
  HangLimit limit;
  EXPECT_FALSE(limit.reached());
  EXPECT_FALSE(limit.overdue());
}

}  // namespace
